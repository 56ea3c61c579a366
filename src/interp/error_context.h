// What and where for the report of an uncaught error.
//
// Nothing here runs while a script runs normally. The context is gathered
// while an error unwinds: the statement loop notes each statement the error
// leaves, and a failed number conversion or operator notes a hint for the
// user. Each statement is placed by the body it belongs to, which knows
// where its text came from (interp/source_place.h): a script file, an
// entry typed at the console, or a text made at run time.
//
// The report's first line is `drav: uncaught error: <kind>: <message>`
// (`drav: error: ...` for a line typed at the console); after it come the failing statement (`  at main.DRAV:12:
// x = (1 + cuont)`), the calls that led there, innermost first (`  in
// $f$(3) at main.DRAV:20`), and a hint when there is one.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "interp/compiled.h"
#include "value/error.h"
#include "value/scope.h"
#include "value/value.h"

namespace drav {

// The statement loop: `error` leaves the statement `index` of `body`. A
// process end is noted too, for the splitter's status 51.
void note_failed_statement(const std::exception& error, const CompiledBody& body, size_t index) noexcept;
void note_exit_statement(const ProcessExit& exit, const CompiledBody& body, size_t index) noexcept;
// The splitter refused the text of a body being compiled at `place`.
void note_refused_text_place(const SourcePlace& place) noexcept;

// Hints, noted where a conversion fails. A word that looks like a name gets
// the closest name in `visible` too ("did you mean print?").
void hint_not_a_number(const std::exception& error, std::string_view token,
                       const Scope* visible = nullptr) noexcept;
void hint_operands(const std::exception& error, const Value& left, const Value& right,
                   std::string_view op) noexcept;
// `where` compared element `position` with the value it looks for.
void hint_where(const std::exception& error, const Value& element, size_t position, const Value& wanted) noexcept;

// Writes the whole report of an uncaught error to standard error (standard
// output must be flushed first) and forgets the context. The console,
// which catches the errors of typed lines and goes on, names them plain
// "error" instead.
void report_uncaught(const std::exception& error, std::string_view label = "uncaught error");
// The report of a process end: for the splitter's status 51 the line where
// the unclosed marker opened, for an interrupt "interrupted".
void report_exit(int status);

}  // namespace drav
