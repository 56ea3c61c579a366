// Tab at the console: the words a typed line may go on with.
//
// The word before the cursor is the run of name characters there. After a
// `$` (a call, also between the `$` signs of one) it is completed with the
// functions, built-ins and classes visible, and a lone candidate gets the
// `$` that follows a callee; at the start of a line with the keywords and
// every visible name (a keyword gets a blank after it); anywhere else with
// every visible name. Visible means the names the typed line would see:
// the built-ins, the console's variables, loaded library functions.
#pragma once

#include <optional>
#include <string_view>

#include "builtins/line_editor.h"
#include "value/scope.h"

namespace drav {

Completions complete_typed(std::string_view before_cursor, std::string_view after_cursor, const Scope& visible);

// Tab completes against `visible` during the reads while this lives (at
// a terminal; elsewhere it costs nothing).
class OfferingNames {
public:
    explicit OfferingNames(const Scope& visible);

private:
    std::optional<OfferingCompletions> offering_;
};

}  // namespace drav
