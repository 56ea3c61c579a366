#include "interp/compiled.h"
#include "value/convert.h"
#include "value/error.h"

#include <array>
#include <list>
#include <string>
#include <unordered_map>

#include "split/splitter.h"

namespace drav {

namespace {

// Keyword statements, tested in this order.
constexpr std::array<std::pair<std::string_view, Keyword>, 13> kKeywords = {{
    {"end", Keyword::End},
    {"compare", Keyword::Compare},
    {"each", Keyword::Each},
    {"until", Keyword::Until},
    {"list", Keyword::List},
    {"add", Keyword::Add},
    {"index", Keyword::Index},
    {"where", Keyword::Where},
    {"remove", Keyword::Remove},
    {"exec", Keyword::Exec},
    {"also", Keyword::Also},
    {"class", Keyword::Class},
    {"delete", Keyword::Delete},
}};

}  // namespace

std::vector<std::string_view> keyword_names() {
    std::vector<std::string_view> names;
    for (const auto& entry : kKeywords) names.push_back(entry.first);
    return names;
}

namespace {

CompiledStatement compile_statement(const std::vector<std::string_view>& line) {
    CompiledStatement statement;
    for (std::string_view t : line) {
        if (!t.empty()) statement.tokens.push_back(Token{t, {}, {}, {}, {}});
    }
    if (statement.tokens.empty()) {
        statement.shape = CompiledStatement::Shape::Empty;
        return statement;
    }
    const std::string_view first = statement.tokens.front().text;
    for (const auto& [name, keyword] : kKeywords) {
        if (first == name) {
            statement.keyword = keyword;
            statement.tokens.erase(statement.tokens.begin());
            return statement;
        }
    }
    if (statement.tokens.size() > 1 && statement.tokens[1].text.size() > 1) {
        statement.compound = arithmetic_op(statement.tokens[1].text[0]);
    }
    return statement;
}

// Whether evaluating the token may change Values: calls, groups and blocks
// may run script code; names and literals never do.
bool may_write(std::string_view token) {
    return !token.empty() && (token[0] == '$' || token[0] == '(' || token[0] == '{');
}

ExprToken classify(std::string_view text) {
    ExprToken t;
    t.text = text;
    t.op = op_code(text);
    t.is_not = text == "not";
    if (starts_like_name(text)) {
        t.kind = ExprToken::Kind::Name;
    } else if (const std::string_view digits = text.substr(!text.empty() && text[0] == '-' ? 1 : 0);
               !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        // Digits after a minus sign or not: read once, as the literal reads
        // every time; one that does not fit is left to fail when evaluated.
        try {
            t.value = read_integer_text(text);
            t.kind = ExprToken::Kind::Integer;
        } catch (const DravError&) {
        }
    } else if (const size_t d = !text.empty() && text[0] == '-' ? 1 : 0;
               text.size() > d && text[d] >= '0' && text[d] <= '9' && text.find('.') != std::string_view::npos) {
        // A float literal reads the same every time; one that does not
        // read at all is left to fail when it is evaluated.
        try {
            t.float_value = read_float_text(std::string(text));
            t.kind = ExprToken::Kind::Float;
        } catch (const DravError&) {
        }
    }
    return t;
}

// Whether splitting the text would give back the text as its one token:
// nothing in it ends a token or opens a marker.
bool is_single_token(std::string_view text) {
    return text.find_first_of(" \t\n\"'{(") == std::string_view::npos && text != "not";
}

bool numbers_only(const std::vector<ExprToken>& tokens) {
    if (tokens.size() % 2 == 0) return false;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const ExprToken& t = tokens[k];
        if (t.is_not) return false;
        if (k % 2 == 1) {
            if (!is_number_operator(t.op)) return false;
        } else if (t.kind == ExprToken::Kind::Other && (t.text.empty() || t.text[0] != '(')) {
            return false;
        }
    }
    return true;
}

CompiledExpr::Shape shape_of(const std::vector<ExprToken>& tokens) {
    if (tokens.size() == 1 && !tokens[0].is_not) {
        const bool call = !tokens[0].text.empty() && tokens[0].text[0] == '$';
        return call ? CompiledExpr::Shape::Call : CompiledExpr::Shape::Operand;
    }
    if (tokens.size() == 3 && tokens[0].kind == ExprToken::Kind::Name && !tokens[0].is_not &&
        tokens[1].op == Op::Member && is_quoted(tokens[2].text)) {
        return CompiledExpr::Shape::MemberRead;
    }
    // Names and literals: read in place, never running script code.
    auto plain = [](const ExprToken& t) { return !t.is_not && (t.kind != ExprToken::Kind::Other || is_quoted(t.text)); };
    if (tokens.size() == 3 && plain(tokens[0]) && plain(tokens[2]) && is_number_operator(tokens[1].op)) {
        return CompiledExpr::Shape::Pair;
    }
    return CompiledExpr::Shape::General;
}

// Whether a statement may bind a name in its run: the keywords that bind,
// and assignments to a name, which bind when the name is not bound yet.
void note_bindings(CompiledBody& body) {
    body.may_run_inline = true;
    for (const CompiledStatement& s : body.statements) {
        switch (s.keyword) {
            case Keyword::End:
                if (s.tokens.empty()) body.may_run_inline = false;
                break;
            case Keyword::Compare:
            case Keyword::Each:
            case Keyword::Until:
            case Keyword::Add:
            case Keyword::Remove:
            case Keyword::Delete: break;
            case Keyword::None:
                if (!s.tokens.empty() && s.tokens[0].text[0] != '$' && s.tokens[0].text[0] != '(') {
                    body.assigned.push_back(&s.tokens[0]);
                }
                break;
            case Keyword::Index:
            case Keyword::Where:
                // These rebind their target: inside the run around the
                // body, the binding is put back when the body ends.
                if (s.tokens.size() == 3) {
                    body.rebound.push_back(&s.tokens[2]);
                } else {
                    body.may_run_inline = false;
                }
                break;
            default: body.may_run_inline = false;
        }
    }
    if (!body.may_run_inline) {
        body.assigned.clear();
        body.rebound.clear();
    }
    body.around_lookups.resize(body.rebound.size() + body.assigned.size());
    body.end_lookups.resize(body.around_lookups.size());
}

// Whether the body, as an exec text, may run as statements of the run
// around it: only statements that run nothing of their own and cannot end
// the run.
void note_exec_inline(CompiledBody& body) {
    body.may_exec_inline = true;
    for (const CompiledStatement& s : body.statements) {
        switch (s.keyword) {
            case Keyword::None:
            case Keyword::List:
            case Keyword::Add:
            case Keyword::Index:
            case Keyword::Where:
            case Keyword::Remove:
            case Keyword::Delete: break;
            default: body.may_exec_inline = false;
        }
    }
}

}  // namespace

Op op_code(std::string_view op) {
    switch (op.size()) {
        case 1:
            switch (op[0]) {
                case '+': return Op::Add;
                case '-': return Op::Sub;
                case '*': return Op::Mul;
                case '/': return Op::Div;
                case '>': return Op::Gt;
                case '<': return Op::Lt;
                default: return Op::Other;
            }
        case 2:
            if (op == "==") return Op::Eq;
            if (op == "!=") return Op::Ne;
            if (op == ">=") return Op::Ge;
            if (op == "<=") return Op::Le;
            if (op == "or") return Op::Or;
            if (op == "->") return Op::Member;
            return Op::Other;
        case 3: return op == "and" ? Op::And : Op::Other;
        default: return Op::Other;
    }
}

std::shared_ptr<const CompiledBody> compile_body(std::string_view text) { return compile_lines(split_text(text)); }

std::shared_ptr<const CompiledBody> compile_lines(std::shared_ptr<const SplitText> split, SourcePlace place,
                                                  bool block) {
    auto body = std::make_shared<CompiledBody>();
    body->split = std::move(split);
    body->statements.reserve(body->split->lines.size());
    for (const auto& line : body->split->lines) body->statements.push_back(compile_statement(line));
    note_bindings(*body);
    note_exec_inline(*body);
    auto empty = [](const CompiledStatement& st) { return st.shape == CompiledStatement::Shape::Empty; };
    const CompiledStatement* begin = body->statements.data();
    const CompiledStatement* end = begin + body->statements.size();
    while (begin != end && empty(*begin)) ++begin;
    while (end != begin && empty(end[-1])) --end;
    body->trimmed_begin = begin;
    body->trimmed_end = end;
    body->block = block;
    if (place.known()) {
        body->place = std::move(place);
        body_placed(*body);
    }
    return body;
}

CompiledBody::~CompiledBody() {
    // Runs before the members are destroyed, so the lines and statements can still be read.
    if (place.known()) body_released(*this);
}

std::shared_ptr<const CompiledBody> compile_body_cached(std::string_view text, const SourcePlace* place) {
    // Bounded by an estimate of the bytes the entries hold; the least
    // recently used entries go first, and a huge text is not kept at all.
    constexpr size_t kMaxBytes = 32u << 20;
    constexpr size_t kMaxText = 1u << 20;
    struct Entry {
        std::string_view text;  // the body's own split text
        std::shared_ptr<const CompiledBody> body;
        size_t cost;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // Never destroyed: freeing a body nested thousands of levels deep at
    // exit would recurse once per level on the small stack of the main
    // thread.
    static auto& order = *new std::list<Entry>;  // most recently used first
    static auto& index = *new std::unordered_map<std::string_view, std::list<Entry>::iterator, Hash>;
    static size_t bytes = 0;

    if (text.size() > kMaxText) return compile_placed(text, place ? *place : place_of_text(text));
    auto it = index.find(text);
    if (it != index.end()) {
        if (place && it->second->body->place.origin != place->origin) return compile_placed(text, *place);
        order.splice(order.begin(), order, it->second);
        return it->second->body;
    }
    auto body = compile_placed(text, place ? *place : place_of_text(text));
    size_t cost = 3 * text.size() + 256;
    for (const CompiledStatement& s : body->statements) cost += 32 + s.tokens.size() * sizeof(Token);
    while (!order.empty() && bytes + cost > kMaxBytes) {
        bytes -= order.back().cost;
        index.erase(order.back().text);
        order.pop_back();
    }
    order.push_front(Entry{body->split->text, body, cost});
    index.emplace(order.front().text, order.begin());
    bytes += cost;
    return body;
}

std::shared_ptr<const CompiledExpr> compile_expr(std::string_view text) {
    auto expr = std::make_shared<CompiledExpr>();
    if (!text.empty() && text[0] == '(') text = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
    expr->text = text;
    if (is_single_token(text)) {
        expr->single = true;
        expr->tokens.push_back(classify(text));
        expr->numbers_only = numbers_only(expr->tokens);
        expr->shape = shape_of(expr->tokens);
        return expr;
    }
    expr->split = split_text(text);
    const std::vector<std::string_view>& tokens = expr->split->lines.front();
    expr->tokens.reserve(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        expr->tokens.push_back(classify(tokens[k]));
        if (may_write(tokens[k])) expr->borrow_from = k + 1;
    }
    expr->numbers_only = numbers_only(expr->tokens);
    expr->shape = shape_of(expr->tokens);
    return expr;
}

const CompiledBody& make_body(const Token& token) {
    std::string_view t = token.text;
    token.body = compile_block(token, t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string_view());
    return *token.body;
}

const CompiledExpr& make_expr(const Token& token) {
    token.expr = compile_expr(token.text);
    return *token.expr;
}

}  // namespace drav
