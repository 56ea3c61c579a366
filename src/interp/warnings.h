// Warnings for lines that certainly do not do what they look like.
//
// A placed body is checked once, as it is compiled (a body is compiled
// when it first runs, and compiled bodies are kept), so running statements
// costs nothing. Each warning goes to standard error as
// `drav: warning: main.DRAV:7: ...` with the way to write it, once per
// source line; standard output and the exit status do not change.
//
// Mostly a statement's own tokens are judged, and the parenthesised groups
// and call arguments in them, which are always evaluated as expressions:
// brace blocks and strings may hold anything, and a block is checked when
// it runs. The kinds:
// - an assignment whose operator is not =, +=, -=, *= or /= (a misspelled
//   keyword, `if`, `print("hi")`, ...);
// - tokens after a statement's operands, which are ignored;
// - an operand of which only a leading number is read (`1+2`, `5;`);
// - an assignment to a name that reads as a number (`1 + 2`);
// - a line that looks like a comment, and an empty token from two blanks
//   in a row in a group or an argument list;
// - an assignment to a built-in's name, which replaces it for everyone;
// - an operator the language does not have (`%`, `**`, `//`, `&`, `|`,
//   `^`, `<<`, `>>`), which gives "unspecified";
// - an integer literal outside the 32-bit range, which fails when reached;
// - a statement of another language (`break`, `return`, `else`, `def`, ...).
// Two kinds look into the blocks of a statement as well:
// - `end` in a loop inside a loop, which stops the outer loop too;
// - `list`, `index` or `where` in a compare or each body rebinding a name
//   the run around it bound before and reads after: the new binding is
//   gone when the statement ends.
#pragma once

#include <string_view>

#include "interp/compiled.h"

namespace drav {

void check_body(const CompiledBody& body);

// Whether an assignment target reads as a number (`1`, `2.5`, `-3`), so
// that binding it changes what that number means.
bool names_a_number(std::string_view target);
// Whether an assignment's operator is one of =, +=, -=, *=, /=.
bool assigns(std::string_view op);

}  // namespace drav
