// Expressions: assignment, the binary operator levels, prefix operators,
// postfix calls/indexing/member access and the primary forms.
#include <cmath>
#include <limits>

#include "admin/script/Errors.h"
#include "admin/script/Parser.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

namespace {

// One binary precedence level: its name, used in the error for a missing right operand, and the
// operator texts it accepts.
struct Level {
    const char* name;
    std::vector<const char*> ops;
};

// From lowest to highest precedence; the last level is the prefix operators.
const Level kLevels[] = {
    {"Ternary Condition", {"?"}},
    {"Logical_Or", {"||"}},
    {"Logical_And", {"&&"}},
    {"Bitwise_Or", {"|"}},
    {"Bitwise_Xor", {"^"}},
    {"Bitwise_And", {"&"}},
    {"Equality", {"==", "!="}},
    {"Comparison", {"<", "<=", ">", ">="}},
    {"Shift", {"<<", ">>"}},
    {"Addition", {"+", "-"}},
    {"Multiplication", {"*", "/", "%"}},
};
// The index one past the table, 11. operatorLevel hands this level to prefix; level 9, two below,
// is Addition.
constexpr int kPrefixLevel = sizeof(kLevels) / sizeof(kLevels[0]);

// Assignment operators that equation compares against the token after the left side.
const char* const kAssignOps[] = {
    "=", ":=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "^=", "|="};

// Words that cannot name a variable. primary ends an expression at any of them not handled as a
// literal, lambda or placeholder.
const char* const kKeywords[] = {
    "def",  "fun",   "var",     "auto",  "global",   "GLOBAL",   "attr",   "class", "if",
    "else", "while", "for",     "break", "continue", "return",   "switch", "case",  "default",
    "try",  "catch", "finally", "true",  "false",    "Infinity", "NaN",    "_"};

// Quoted identifiers are never reserved, whatever their text.
bool isReserved(const Token& t) {
    if (t.kind != Tok::Identifier || t.quoted)
        return false;
    for (const char* k : kKeywords) {
        if (t.text == k)
            return true;
    }
    return false;
}

template <typename N>
void placeAt(N& n, const Node& from) {
    n.program = from.program;
    n.line = from.line;
    n.column = from.column;
    n.begin = from.begin;
}

// The place of a new link in the chain its left operand may belong to.
std::uint32_t linkAbove(const Node& left, NodeKind kind) {
    // Chains count the left nesting of one node kind. In `a*b+c` the product gets 1 and the sum 2,
    // since every level from Bitwise_Or up makes Binary nodes. Parentheses add no node, so
    // `(a+b)+c` also counts 2.
    return left.kind == kind ? left.chain + 1 : 1;
}
std::uint32_t postfixLinkAbove(const Node& base) {
    // Calls, method accesses and index accesses share one chain. In `a.b(1)[2]` the method access
    // gets 1 and the index gets 2.
    const bool link = base.kind == NodeKind::Call || base.kind == NodeKind::Method ||
                      base.kind == NodeKind::Index;
    return link ? base.chain + 1 : 1;
}

}  // namespace

NodePtr Parser::equation() {
    // The left side is any operator expression, including a declaration such as `var x`.
    NodePtr lhs = operatorLevel(0);
    if (!lhs)
        return nullptr;
    const Token& t = peek();
    if (t.kind != Tok::Op)
        return lhs;
    // A token text not in kAssignOps leaves the expression as it is.
    for (const char* op : kAssignOps) {
        if (t.text != op)
            continue;
        auto n = make<AssignNode>();
        placeAt(*n, *lhs);
        n->op = AssignOperator(names_, op);
        n->lhs = std::move(lhs);
        // Non-null only when the left side is a declaration, as in `var x = 1`.
        n->declares = dynamic_cast<const VarDeclNode*>(n->lhs.get());
        next();
        // The right side may start on the next line.
        skipNewlines();
        // Recursion makes assignment right-associative: `a = b = c` parses as `a = (b = c)`.
        n->rhs = equation();
        if (!n->rhs)
            fail("Incomplete equation");
        finish(*n);
        return n;
    }
    return lhs;
}

NodePtr Parser::operatorLevel(int level) {
    // Each precedence level adds a native frame, so every level is guarded.
    StackGuard::check();
    if (level == kPrefixLevel)
        return prefix();
    // Operands come from the next higher level. The loop below folds this level's operators left
    // to right, so `a-b-c` becomes `(a-b)-c`.
    NodePtr lhs = operatorLevel(level + 1);
    // With no operand, null goes up unchanged so callers can treat the construct as absent.
    if (!lhs)
        return nullptr;
    const Level& lv = kLevels[level];
    for (;;) {
        // Peeks for its newline handling, then works on current_ directly, because the `++` case
        // below edits the token.
        peek();
        Token& t = current_;
        if (t.kind != Tok::Op)
            return lhs;
        std::string op;
        // Only the Addition level splits these tokens, so `a ++b` parses as `a + (+b)` and `a--b`
        // as `a - (-b)`.
        if (level == kPrefixLevel - 2 && (t.text == "++" || t.text == "--")) {
            // `i++` is `i + +...`: take the first character as the binary
            // operator and leave the second as a prefix operator.
            op = t.text.substr(0, 1);
            // The token is not consumed. It becomes the one-character prefix operator, with its
            // column and offset moved past the first character, and prefix reads it again when the
            // right operand is parsed.
            t.text = op;
            ++t.column;
            ++t.offset;
        } else {
            // Operator text not of this level ends this level's loop and is left for a lower
            // level.
            for (const char* candidate : lv.ops) {
                if (t.text == candidate)
                    op = candidate;
            }
            if (op.empty())
                return lhs;
            next();
        }
        // An operator at a line end continues the expression on the next line.
        skipNewlines();
        const std::string incomplete = std::string("Incomplete ") + lv.name + " expression";
        if (level == 0) {
            auto n = make<TernaryNode>();
            placeAt(*n, *lhs);
            n->cond = std::move(lhs);
            n->chain = linkAbove(*n->cond, NodeKind::Ternary);
            // Both branches are parsed one level higher, so `a ? b : c ? d : e` groups as `(a ? b
            // : c) ? d : e`, and a ternary inside the true branch needs parentheses.
            n->whenTrue = operatorLevel(level + 1);
            if (!n->whenTrue)
                fail(incomplete);
            if (!acceptOp(":"))
                fail(incomplete);
            skipNewlines();
            n->whenFalse = operatorLevel(level + 1);
            if (!n->whenFalse)
                fail(incomplete);
            finish(*n);
            lhs = std::move(n);
        } else if (level == 1 || level == 2) {
            // Logical Or and And get their own node kind, whose chain is counted separately from
            // the other binary operators.
            auto n = make<LogicalNode>();
            placeAt(*n, *lhs);
            n->isAnd = level == 2;
            n->lhs = std::move(lhs);
            n->chain = linkAbove(*n->lhs, NodeKind::Logical);
            n->rhs = operatorLevel(level + 1);
            if (!n->rhs)
                fail(incomplete);
            finish(*n);
            lhs = std::move(n);
        } else {
            auto n = make<BinaryNode>();
            placeAt(*n, *lhs);
            n->op = op;
            // numOpOf gives the number operation for the text; opId is the interned operator text.
            n->numOp = numOpOf(op);
            n->opId = names_.intern(op);
            n->lhs = std::move(lhs);
            n->chain = linkAbove(*n->lhs, NodeKind::Binary);
            n->rhs = operatorLevel(level + 1);
            if (!n->rhs)
                fail(incomplete);
            finish(*n);
            lhs = std::move(n);
        }
    }
}

NodePtr Parser::prefix() {
    const Token& t = peek();
    // Prefix operators nest by recursion, as in `- -x`. The operand is a value with its postfix
    // operations, so `-a.b()` negates the result of the call.
    if (t.kind == Tok::Op && (t.text == "++" || t.text == "--" || t.text == "-" || t.text == "+" ||
                              t.text == "!" || t.text == "~")) {
        auto n = start<PrefixNode>(t);
        // Copied before next, because t refers to the token that next replaces.
        n->op = t.text;
        n->isNot = n->op == "!";
        n->unary = numUnaryOf(n->op);
        n->opId = names_.intern(n->op);
        next();
        skipNewlines();
        // Guarded here too, because prefix recursion does not pass through operatorLevel.
        StackGuard::check();
        n->operand = prefix();
        if (!n->operand)
            fail("Incomplete prefix '" + n->op + "' expression");
        finish(*n);
        return n;
    }
    return value();
}

NodePtr Parser::value() {
    // Declarations are tried first and take no postfix operations, so `var x` ends at the name and
    // equation may then see `=`.
    if (NodePtr d = varDecl())
        return d;
    return postfix();
}

NodePtr Parser::varDecl() {
    const Token& t = peek();
    if (t.kind != Tok::Identifier || t.quoted)
        return nullptr;
    // `attr Class::name` declares an attribute outside a class body; both parts are required.
    if (t.text == "attr") {
        auto a = start<AttrDeclNode>(t);
        next();
        if (!atIdentifier() || isReserved(peek()))
            fail("Incomplete attribute declaration");
        a->className = next().text;
        if (!acceptOp("::") || !atIdentifier())
            fail("Incomplete attribute declaration");
        a->name = next().text;
        finish(*a);
        return a;
    }
    const bool isGlobal = t.text == "global" || t.text == "GLOBAL";
    if (!isGlobal && t.text != "var" && t.text != "auto")
        return nullptr;
    auto n = start<VarDeclNode>(t);
    n->isGlobal = isGlobal;
    next();
    // `var &x` declares a reference; global declarations take no `&`.
    if (!isGlobal && acceptOp("&"))
        n->isReference = true;
    // The declared name must be an identifier that is not a keyword, so `var if` fails.
    if (!atIdentifier() || isReserved(peek())) {
        fail(isGlobal ? "Incomplete global declaration" : "Incomplete variable declaration");
    }
    n->name = next().text;
    n->id = names_.intern(n->name);
    finish(*n);
    return n;
}

void Parser::callArgs(std::vector<NodePtr>& args) {
    // Called with `(` already consumed; newlines inside the list are ignored.
    NewlineMode mode(*this, false);
    if (acceptOp(")"))
        return;
    do {
        // Each argument is a full equation, so `f(x = 1)` passes an assignment.
        NodePtr a = equation();
        if (!a)
            fail("Unexpected value in parameter list");
        args.push_back(std::move(a));
    } while (acceptOp(","));
    if (!acceptOp(")"))
        fail("Incomplete function call");
}

NodePtr Parser::postfix() {
    NodePtr base = primary();
    if (!base)
        return nullptr;
    // Applies calls, indexing and dot access left to right on the same base until some other token
    // appears.
    for (;;) {
        const Token& t = peek();
        // At statement level a newline reaches this check as a Newline token, so a chain cannot
        // continue with `.` on the next line. After a `.` it can continue on the next line.
        if (t.kind != Tok::Op)
            return base;
        if (t.text == "(") {
            auto n = make<CallNode>();
            placeAt(*n, *base);
            n->chain = postfixLinkAbove(*base);
            n->callee = std::move(base);
            // Non-null only when the callee is a plain name.
            n->calleeName = dynamic_cast<const IdNode*>(n->callee.get());
            next();
            callArgs(n->args);
            finish(*n);
            base = std::move(n);
        } else if (t.text == "[") {
            auto n = make<IndexNode>();
            placeAt(*n, *base);
            n->chain = postfixLinkAbove(*base);
            n->object = std::move(base);
            next();
            // The mode is pushed after `[` is consumed and holds through `]`. The index is an
            // operator expression, not an assignment.
            NewlineMode mode(*this, false);
            n->index = operatorLevel(0);
            if (!n->index || !acceptOp("]"))
                fail("Incomplete array access");
            finish(*n);
            base = std::move(n);
        } else if (t.text == ".") {
            next();
            skipNewlines();
            if (!atIdentifier())
                fail("Incomplete dot access");
            auto n = make<MethodNode>();
            placeAt(*n, *base);
            n->chain = postfixLinkAbove(*base);
            n->object = std::move(base);
            n->name = next().text;
            n->id = names_.intern(n->name);
            if (isOp("(")) {
                next();
                // Marks `a.b()` apart from `a.b`, which has no argument list.
                n->hasParens = true;
                callArgs(n->args);
            }
            finish(*n);
            base = std::move(n);
        } else {
            return base;
        }
    }
}

NodePtr Parser::primary() {
    const Token& t = peek();
    // Builds the node from t before next replaces the token that t refers to.
    auto constant = [&](Value v) {
        auto n = start<ConstantNode>(t);
        n->value = std::move(v);
        next();
        finish(*n);
        return n;
    };
    switch (t.kind) {
        case Tok::Number:
            return constant(Value::number(t.number, true));
        case Tok::Char:
            // Character literals also become number constants, from the value the lexer placed in
            // the token.
            return constant(Value::number(t.number, true));
        case Tok::String:
        case Tok::StringBegin:
            return stringLiteral(t);
        case Tok::Identifier: {
            // Only unquoted identifiers are literals or keywords; a quoted one is always a name.
            if (!t.quoted) {
                if (t.text == "true" || t.text == "false") {
                    return constant(Value::boolean(t.text == "true", true));
                }
                if (t.text == "Infinity") {
                    return constant(
                        Value::number(Number::of(std::numeric_limits<double>::infinity()), true));
                }
                if (t.text == "NaN") {
                    return constant(
                        Value::number(Number::of(std::numeric_limits<double>::quiet_NaN()), true));
                }
                if (t.text == "_")
                    return constant(makeValue(Placeholder{}, true));
                if (t.text == "fun")
                    return lambda();
                // Other keywords yield no expression. So `else` after an operator fails as
                // incomplete, and at the start of a statement it ends the statement list.
                if (isReserved(t))
                    return nullptr;
            }
            auto n = start<IdNode>(t);
            n->name = t.text;
            n->id = names_.intern(n->name);
            next();
            finish(*n);
            return n;
        }
        case Tok::Op:
            if (t.text == "[")
                return container();
            if (t.text == "(") {
                next();
                NewlineMode mode(*this, false);
                NodePtr inner = operatorLevel(0);
                if (!inner)
                    fail("Incomplete expression");
                if (!acceptOp(")"))
                    fail("Missing closing parenthesis ')'");
                // No node wraps a parenthesized expression; the inner node is returned with its
                // own position and chain.
                return inner;
            }
            // Any other operator starts no expression.
            return nullptr;
        default:
            return nullptr;
    }
}

NodePtr Parser::container() {
    // The position is copied out now, because open refers to current_.
    const Token& open = peek();
    const int line = open.line;
    const int column = open.column;
    const std::size_t begin = open.offset;
    next();
    NewlineMode mode(*this, false);
    auto place = [&](Node& n) {
        n.program = &program_;
        n.line = line;
        n.column = column;
        n.begin = begin;
    };
    const char* missing = "Missing closing square bracket ']' in container initializer";
    // `[]` is an empty vector.
    if (acceptOp("]")) {
        auto n = make<VectorLitNode>();
        place(*n);
        finish(*n);
        return n;
    }
    // The first element decides the form: `..` makes a range, `:` a map, and anything else a
    // vector. Elements are operator expressions, so no assignment appears inside.
    NodePtr first = operatorLevel(0);
    if (!first)
        fail(missing);
    if (acceptOp("..")) {
        auto n = make<RangeLitNode>();
        place(*n);
        n->from = std::move(first);
        n->to = operatorLevel(0);
        if (!n->to)
            fail("Incomplete value range");
        if (!acceptOp("]"))
            fail(missing);
        finish(*n);
        return n;
    }
    if (acceptOp(":")) {
        auto n = make<MapLitNode>();
        place(*n);
        NodePtr v = operatorLevel(0);
        if (!v)
            fail("Incomplete map pair");
        n->entries.emplace_back(std::move(first), std::move(v));
        while (acceptOp(",")) {
            NodePtr k = operatorLevel(0);
            // Once the first entry is a pair, every entry must be one.
            if (!k || !acceptOp(":"))
                fail("Unexpected value in container");
            NodePtr val = operatorLevel(0);
            if (!val)
                fail("Incomplete map pair");
            n->entries.emplace_back(std::move(k), std::move(val));
        }
        if (!acceptOp("]"))
            fail(missing);
        finish(*n);
        return n;
    }
    auto n = make<VectorLitNode>();
    place(*n);
    n->elements.push_back(std::move(first));
    while (acceptOp(",")) {
        // A trailing comma, as in `[1,]`, leaves no element and fails.
        NodePtr e = operatorLevel(0);
        if (!e)
            fail("Unexpected value in container");
        n->elements.push_back(std::move(e));
    }
    if (!acceptOp("]"))
        fail(missing);
    finish(*n);
    return n;
}

NodePtr Parser::lambda() {
    auto n = start<LambdaNode>(peek());
    next();
    // Captures are optional: `fun [a, b](x) { ... }` captures a and b, each by interned id and
    // name.
    if (acceptOp("[")) {
        NewlineMode mode(*this, false);
        if (!isOp("]")) {
            do {
                if (!atIdentifier())
                    fail("Incomplete anonymous function");
                const std::string name = next().text;
                n->captures.emplace_back(names_.intern(name), name);
            } while (acceptOp(","));
        }
        if (!acceptOp("]"))
            fail("Incomplete anonymous function");
    }
    // Unlike def, a lambda requires its parameter parentheses.
    if (!acceptOp("("))
        fail("Incomplete anonymous function");
    n->params = params();
    if (!acceptOp(")"))
        fail("Incomplete anonymous function");
    n->body = blockAfterEols("Incomplete anonymous function");
    finish(*n);
    return n;
}

NodePtr Parser::stringLiteral(const Token& t) {
    if (t.kind == Tok::String) {
        auto n = start<ConstantNode>(t);
        // t refers to current_, so the text can be moved out before next consumes the token.
        n->value = Value::string(std::move(current_.text), true);
        next();
        finish(*n);
        return n;
    }
    // StringBegin, then each expression followed by StringMiddle or
    // StringEnd with the text after it.
    auto n = start<InterpolatedStringNode>(t);
    for (;;) {
        // The first call returns the StringBegin token, with the text before the first
        // interpolation. Later calls return the StringMiddle or StringEnd at which interpolation
        // stopped.
        const Token& piece = next();
        const bool last = piece.kind == Tok::StringEnd;
        // Empty text pieces add no part, so "${x}" has a single expression part.
        if (!piece.text.empty()) {
            InterpolatedStringNode::Part p;
            p.text = piece.text;
            n->parts.push_back(std::move(p));
        }
        if (last)
            break;
        InterpolatedStringNode::Part p;
        // The expression runs from the current token up to the next string piece.
        p.expr = interpolation();
        n->parts.push_back(std::move(p));
    }
    finish(*n);
    return n;
}

// The statements of one `${...}`, up to the piece of text that follows it.
NodePtr Parser::interpolation() {
    // Newlines separate statements inside `${...}`, whatever the enclosing mode.
    NewlineMode mode(*this, true);
    auto file = start<FileNode>(peek());
    // Any statements, even a class, may appear here, all wrapped in one FileNode.
    statements(file->statements, true);
    const Tok k = peek().kind;
    // The closing piece is left current for the next call in stringLiteral to consume.
    if (k != Tok::StringMiddle && k != Tok::StringEnd)
        fail("Unparsed input");
    finish(*file);
    return file;
}

}  // namespace vnx::script
