// What and where for the report of an uncaught error.
//
// Nothing here runs while a script runs normally. The context is gathered
// while an error unwinds: the statement loop notes each statement the error
// leaves, and a failed number conversion or operator notes a hint for the
// user. The statements are placed in their files only when the report is
// written, by finding the text they were split from in the script files
// that `also` loaded (and the entries typed at the console).
//
// The report's first line is always `drav: uncaught error: <kind>:
// <message>`; after it come the failing statement (`  at main.DRAV:12:
// x = (1 + cuont)`), the calls that led there, innermost first (`  in
// $f$(3) at main.DRAV:20`), and a hint when there is one.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "value/scope.h"
#include "value/value.h"

namespace drav {

// The statement loop: `error` leaves the statement `index` of `lines`.
void note_failed_statement(const std::exception& error, const StatementList& lines,
                           size_t index) noexcept;

// Hints, noted where a conversion fails. A word that looks like a name gets
// the closest name in `visible` too ("did you mean print?").
void hint_not_a_number(const std::exception& error, std::string_view token,
                       const Scope* visible = nullptr) noexcept;
void hint_operands(const std::exception& error, const Value& left, const Value& right,
                   std::string_view op) noexcept;

// Texts that statements may come from: a script file (named as `also`
// opened it) or an entry typed at the console.
void register_script_file(const std::string& name, const std::string& text);
void register_typed_entry(const std::string& text);

// Writes the whole report of an uncaught error to standard error (standard
// output must be flushed first) and forgets the context.
void report_uncaught(const std::exception& error);
// The report of a process end: for the splitter's status 51 the line where
// the unclosed marker opened, for an interrupt "interrupted".
void report_exit(int status);

}  // namespace drav
