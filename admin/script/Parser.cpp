/*
 * Turns a script text into a syntax tree by recursive descent and charges the finished tree
 * against the memory budget. parseProgram copies the text into a new Program before building the
 * Parser, whose lexer reads that copy; it then calls parseFile and records the fixed charge. The
 * parser keeps exactly one lookahead token in current_, read through peek and next. A stack of
 * newline modes, pushed and popped by NewlineMode scopes, decides whether peek skips newline
 * tokens. Each statement method below is entered with its keyword or opening brace current and
 * leaves the token after its construct current.
 */
#include "admin/script/Parser.h"

#include "admin/script/Errors.h"
#include "admin/script/StackGuard.h"

namespace vnx::script {

namespace {
// What one syntax node holds, on average, with its allocation.
constexpr std::size_t kNodeBytes = 160;
// Work a token stands for besides its bytes (see memory::work).
constexpr std::size_t kTokenWork = 16;

// Estimated size of the finished tree: textBytes of the text plus 160 bytes per node counted so
// far. For example, a text with 50 nodes gives textBytes of the text plus 8,000.
std::size_t treeBytes(const Program& program) {
    return memory::textBytes(program.source) + program.nodes * kNodeBytes;
}
}  // namespace

std::shared_ptr<Program> parseProgram(Names& names, const std::string& source,
                                      const std::string& fileName) {
    // The text is checked against the budget before the Program and its copy of the text are made,
    // so an oversized text is refused first.
    memory::require(memory::textBytes(source));
    auto program = std::make_shared<Program>();
    program->fileName = fileName;
    // The source must be in place before the Parser is built, because its lexer is constructed
    // over program.source.
    program->source = source;
    Parser parser(names, *program);
    program->root = parser.parseFile();
    const std::size_t bytes = treeBytes(*program);
    // The charge is taken only after parsing succeeds; a parse error throws out of parseFile and
    // the program is dropped uncharged. charged records the amount only when an account was
    // returned.
    program->account = memory::chargeFixed(bytes);
    if (program->account)
        program->charged = bytes;
    return program;
}

Parser::Parser(Names& names, Program& program)
    : names_(names), program_(program), lexer_(program.source, program.fileName) {
    // The outermost mode is significant, so at top level a newline ends a statement.
    newlineSignificant_.push_back(true);
    // Loads the first token, so current_ already holds the lookahead before any parsing method
    // runs.
    advance();
}

// make calls this every 1,024 nodes, so a text whose tree would exceed the budget fails during
// parsing at small cost per node.
void Parser::checkTreeSize() {
    // The tree is charged once it is complete; a text whose tree would not
    // fit is refused while it is parsed, not after.
    memory::require(treeBytes(program_));
}

// Scope guard: the mode holds while the object lives, and the enclosing mode returns when it is
// destroyed, even when fail throws.
Parser::NewlineMode::NewlineMode(Parser& p, bool significant) : parser(p) {
    p.newlineSignificant_.push_back(significant);
}
Parser::NewlineMode::~NewlineMode() {
    parser.newlineSignificant_.pop_back();
}

const Token& Parser::peek() {
    // Where newlines are not significant they are dropped here, lazily, only when the token is
    // looked at.
    if (!newlineSignificant_.back())
        skipNewlines();
    return current_;
}

const Token& Parser::next() {
    peek();
    // At the end of input the End token is returned again without reading further, so next may be
    // called repeatedly at the end.
    if (current_.kind == Tok::End)
        return current_;
    // The end offset of each consumed token is what finish later uses as a node's end.
    lastEnd_ = current_.end;
    // Swapping instead of copying keeps the returned token alive in previous_ while the lexer
    // refills current_. A reference to current_ taken before this call afterwards refers to the
    // following token.
    std::swap(previous_, current_);
    advance();
    return previous_;
}

void Parser::advance() {
    lexer_.next(current_);
    // Each token read charges its byte length plus 16 to the work budget; for example, a 5-byte
    // identifier charges 21.
    memory::work(current_.end - current_.offset + kTokenWork);
}

bool Parser::isOp(const char* op) {
    const Token& t = peek();
    return t.kind == Tok::Op && t.text == op;
}

bool Parser::acceptOp(const char* op) {
    if (!isOp(op))
        return false;
    next();
    return true;
}

bool Parser::isKeyword(const char* word) {
    const Token& t = peek();
    // A quoted identifier with a keyword's text is an ordinary name, never a keyword.
    return t.kind == Tok::Identifier && !t.quoted && t.text == word;
}

bool Parser::acceptKeyword(const char* word) {
    if (!isKeyword(word))
        return false;
    next();
    return true;
}

bool Parser::acceptEol() {
    const Token& t = peek();
    // A semicolon ends a statement in either mode. A newline token only survives peek where
    // newlines are significant, so inside parentheses only ';' counts.
    if (t.kind == Tok::Newline || (t.kind == Tok::Op && t.text == ";")) {
        lastEnd_ = t.end;
        // Advances directly rather than through next, so previous_ is left unchanged while
        // lastEnd_ moves past the separator.
        advance();
        return true;
    }
    return false;
}

void Parser::skipEols() {
    while (acceptEol()) {
    }
}

void Parser::skipNewlines() {
    // Skips only newline tokens; unlike skipEols, it stops at a ';'.
    while (current_.kind == Tok::Newline)
        advance();
}

bool Parser::atIdentifier() {
    return peek().kind == Tok::Identifier;
}

void Parser::fail(const std::string& reason) {
    const Token& t = peek();
    // The error position is that of the current token, the one that could not be used.
    throw EvalError(reason, program_.fileName, t.line, t.column);
}

void Parser::finish(Node& n) {
    // The end is never before the begin; lastEnd_ can lie before begin when the node consumed no
    // token, as with a FileNode over no statements.
    n.end = lastEnd_ > n.begin ? lastEnd_ : n.begin;
}

std::unique_ptr<FileNode> Parser::parseFile() {
    auto file = start<FileNode>(peek());
    statements(file->statements, true);
    // statements stops at the first token it cannot use, so any token but End left over is an
    // error at that token.
    if (peek().kind != Tok::End)
        fail("Unparsed input");
    finish(*file);
    return file;
}

void Parser::statements(std::vector<NodePtr>& out, bool classAllowed) {
    bool sawEol = true;
    for (;;) {
        // Statements nest through blocks, so the native stack is guarded once per statement.
        StackGuard::check();
        const Token& t = peek();
        // The position is taken before parsing, because the token t refers to changes as the
        // statement is consumed. Separator errors therefore point at the statement's start.
        const int line = t.line;
        const int column = t.column;
        if (NodePtr s = blockLikeStatement(classAllowed)) {
            // Rule kept by sawEol: an expression statement must be followed by a newline or ';'
            // before another statement of any kind, while a block-like statement or a bare block
            // may be followed directly by anything. So `x = 1 y = 2` throws, while `def f() {} def
            // g() {}` does not.
            if (!sawEol) {
                throw EvalError("Two function definitions missing line separator",
                                program_.fileName, line, column);
            }
            out.push_back(std::move(s));
            sawEol = true;
        } else if (NodePtr e = simpleStatement()) {
            if (!sawEol) {
                throw EvalError("Two expressions missing line separator", program_.fileName, line,
                                column);
            }
            out.push_back(std::move(e));
            sawEol = false;
        } else if (NodePtr b = block()) {
            out.push_back(std::move(b));
            sawEol = true;
        } else if (acceptEol()) {
            sawEol = true;
        } else {
            // Nothing matched. The caller checks the token that ended the list, such as End, `}`
            // or a string piece.
            return;
        }
    }
}

NodePtr Parser::blockLikeStatement(bool classAllowed) {
    if (isKeyword("def"))
        return def("");
    if (isKeyword("try"))
        return tryStatement();
    if (isKeyword("if"))
        return ifStatement(false);
    if (isKeyword("while"))
        return whileStatement();
    // class is accepted only where classAllowed is set: at file level and inside interpolations.
    // block passes false.
    if (classAllowed && isKeyword("class"))
        return classDef();
    if (isKeyword("for"))
        return forStatement();
    if (isKeyword("switch"))
        return switchStatement();
    // Not a keyword statement, so statements next tries an expression.
    return nullptr;
}

NodePtr Parser::simpleStatement() {
    const Token& t = peek();
    if (isKeyword("return")) {
        auto n = start<ReturnNode>(t);
        next();
        // The value is optional. A bare `return` leaves value null, because operatorLevel returns
        // null when no expression starts here.
        n->value = operatorLevel(0);
        finish(*n);
        return n;
    }
    if (isKeyword("break")) {
        auto n = start<BreakNode>(t);
        next();
        finish(*n);
        return n;
    }
    if (isKeyword("continue")) {
        auto n = start<ContinueNode>(t);
        next();
        finish(*n);
        return n;
    }
    // Returns null when no expression starts at the current token, which lets statements try a
    // block or a separator next.
    return equation();
}

NodePtr Parser::block() {
    if (!isOp("{"))
        return nullptr;
    auto n = start<BlockNode>(peek());
    next();
    {
        // Newlines separate statements inside braces even when the block sits within parentheses,
        // for example a lambda passed as a call argument.
        NewlineMode mode(*this, true);
        statements(n->statements, false);
        // The closing brace is taken while the inner mode is still active. The mode is popped
        // before finish, so later tokens are read under the enclosing mode.
        if (!acceptOp("}"))
            fail("Incomplete block");
    }
    finish(*n);
    return n;
}

NodePtr Parser::blockAfterEols(const char* failure) {
    // Newlines and semicolons may separate a header from its `{`.
    skipEols();
    NodePtr b = block();
    if (!b)
        fail(failure);
    return b;
}

std::vector<Param> Parser::params() {
    std::vector<Param> out;
    NewlineMode mode(*this, false);
    // An empty list leaves `)` current for the caller to accept.
    if (isOp(")"))
        return out;
    do {
        if (!atIdentifier())
            fail("Unexpected value in parameter list");
        Param p;
        p.name = next().text;
        // Two identifiers in a row mean a type, then a name: `int x` gives typeName int and name
        // x.
        if (atIdentifier()) {
            p.typeName = p.name;
            p.name = next().text;
        }
        p.id = names_.intern(p.name);
        out.push_back(std::move(p));
    } while (acceptOp(","));
    return out;
}

NodePtr Parser::def(const std::string& className) {
    const Token& kw = peek();
    auto n = start<DefNode>(kw);
    // kw refers to current_, which next replaces, so its annotation is copied first.
    n->annotation = kw.annotation;
    next();
    if (!atIdentifier())
        fail("Missing function name in definition");
    n->name = next().text;
    n->className = className;
    // `def A::f` names the class itself and overrides the class name passed in.
    if (acceptOp("::")) {
        if (!atIdentifier())
            fail("Missing method name in definition");
        n->className = n->name;
        n->name = next().text;
    }
    // The parameter list is optional, so `def f { ... }` has none.
    if (acceptOp("(")) {
        n->params = params();
        if (!acceptOp(")"))
            fail("Incomplete function definition");
    }
    if (acceptOp(":")) {
        // The guard after `:` may start on the next line.
        skipNewlines();
        n->guard = operatorLevel(0);
        if (!n->guard)
            fail("Missing guard expression for function");
    }
    n->body = blockAfterEols("Incomplete function definition");
    finish(*n);
    return n;
}

NodePtr Parser::classDef() {
    auto n = start<ClassNode>(peek());
    next();
    if (!atIdentifier())
        fail("Missing class name in definition");
    n->name = next().text;
    skipEols();
    if (!acceptOp("{"))
        fail("Incomplete 'class' block");
    {
        NewlineMode mode(*this, true);
        // Members are definitions or var/auto/attr declarations separated by line ends. Any other
        // token ends the loop and must be the closing brace.
        for (;;) {
            if (isKeyword("def")) {
                n->members.push_back(def(n->name));
            } else if (isKeyword("var") || isKeyword("auto") || isKeyword("attr")) {
                auto a = start<AttrDeclNode>(peek());
                next();
                if (!atIdentifier())
                    fail("Incomplete attribute declaration");
                a->className = n->name;
                a->name = next().text;
                finish(*a);
                n->members.push_back(std::move(a));
            } else if (!acceptEol()) {
                break;
            }
        }
        if (!acceptOp("}"))
            fail("Incomplete 'class' block");
    }
    finish(*n);
    return n;
}

NodePtr Parser::ifStatement(bool isElseIf) {
    auto n = start<IfNode>(peek());
    next();
    const char* expr = isElseIf ? "Incomplete 'else if' expression" : "Incomplete 'if' expression";
    if (!acceptOp("("))
        fail(expr);
    {
        NewlineMode mode(*this, false);
        n->cond = operatorLevel(0);
        if (!n->cond || !acceptOp(")"))
            fail(expr);
    }
    n->then = blockAfterEols(isElseIf ? "Incomplete 'else if' block" : "Incomplete 'if' block");
    // Separators after the then-block are consumed so that `else` may stand on a following line;
    // when no else follows, they are consumed anyway.
    skipEols();
    if (isKeyword("else")) {
        next();
        if (isKeyword("if")) {
            // An else-if is a nested IfNode in otherwise, so a chain of n conditions nests n deep.
            n->otherwise = ifStatement(true);
        } else {
            n->otherwise = blockAfterEols("Incomplete 'else' block");
            skipEols();
        }
    }
    finish(*n);
    return n;
}

NodePtr Parser::whileStatement() {
    auto n = start<WhileNode>(peek());
    next();
    if (!acceptOp("("))
        fail("Incomplete 'while' expression");
    {
        NewlineMode mode(*this, false);
        n->cond = operatorLevel(0);
        if (!n->cond || !acceptOp(")"))
            fail("Incomplete 'while' expression");
    }
    n->body = blockAfterEols("Incomplete 'while' block");
    finish(*n);
    return n;
}

NodePtr Parser::forStatement() {
    auto n = start<ForNode>(peek());
    next();
    if (!acceptOp("("))
        fail("Incomplete 'for' expression");
    {
        NewlineMode mode(*this, false);
        n->init = equation();
        // Inside the parentheses newlines are ignored, so only ';' ends a clause. Init and
        // condition are optional, but each needs its ';': `for (;;)` parses, while an init without
        // ';' fails.
        if (!(n->init && acceptEol()) && !acceptEol())
            fail("'for' loop initial statment missing");
        n->cond = equation();
        if (!(n->cond && acceptEol()) && !acceptEol())
            fail("'for' loop condition missing");
        // The step is optional and ends at `)`.
        n->step = equation();
        if (!acceptOp(")"))
            fail("Incomplete 'for' expression");
    }
    n->body = blockAfterEols("Incomplete 'for' block");
    finish(*n);
    return n;
}

NodePtr Parser::switchStatement() {
    auto n = start<SwitchNode>(peek());
    next();
    if (!acceptOp("("))
        fail("Incomplete 'switch' expression");
    {
        NewlineMode mode(*this, false);
        n->subject = operatorLevel(0);
        if (!n->subject || !acceptOp(")"))
            fail("Incomplete 'switch' expression");
    }
    skipEols();
    if (!acceptOp("{"))
        fail("Incomplete 'switch' block");
    {
        NewlineMode mode(*this, true);
        for (;;) {
            skipEols();
            SwitchNode::Case c;
            // A case value is written in parentheses, as in `case (1) { ... }`. The inner mode
            // ends with this branch, before the body is read.
            if (acceptKeyword("case")) {
                if (!acceptOp("("))
                    fail("Incomplete 'case' expression");
                NewlineMode inner(*this, false);
                c.value = operatorLevel(0);
                if (!c.value || !acceptOp(")"))
                    fail("Incomplete 'case' expression");
            } else if (!acceptKeyword("default")) {
                // Any token other than case or default ends the case list, and that token must be
                // the closing brace.
                break;
            }
            c.body =
                blockAfterEols(c.value ? "Incomplete 'case' block" : "Incomplete 'default' block");
            n->cases.push_back(std::move(c));
        }
        if (!acceptOp("}"))
            fail("Incomplete block");
    }
    finish(*n);
    return n;
}

NodePtr Parser::tryStatement() {
    auto n = start<TryNode>(peek());
    next();
    n->body = blockAfterEols("Incomplete 'try' block");
    for (;;) {
        skipEols();
        // Zero or more catch clauses follow. Each may bind `(name)` or `(Type name)` and may have
        // a guard.
        if (!acceptKeyword("catch"))
            break;
        TryNode::Catch c;
        if (acceptOp("(")) {
            NewlineMode mode(*this, false);
            if (!atIdentifier())
                fail("Incomplete 'catch' expression");
            c.name = next().text;
            if (atIdentifier()) {
                c.typeName = c.name;
                c.name = next().text;
            }
            c.hasVariable = true;
            c.id = names_.intern(c.name);
            if (!acceptOp(")"))
                fail("Incomplete 'catch' expression");
        }
        if (acceptOp(":")) {
            skipNewlines();
            c.guard = operatorLevel(0);
            if (!c.guard)
                fail("Missing guard expression for catch");
        }
        c.body = blockAfterEols("Incomplete 'catch' block");
        n->catches.push_back(std::move(c));
    }
    // finally is optional and comes after all catches.
    if (acceptKeyword("finally"))
        n->finally = blockAfterEols("Incomplete 'finally' block");
    finish(*n);
    return n;
}

}  // namespace vnx::script
