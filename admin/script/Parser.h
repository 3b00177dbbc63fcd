// Recursive-descent parser for the script language. Parse errors are
// EvalErrors carrying the reason and the source position.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "admin/script/Ast.h"
#include "admin/script/Lexer.h"
#include "admin/script/Names.h"

namespace vnx::script {

std::shared_ptr<Program> parseProgram(Names& names, const std::string& source,
                                      const std::string& fileName);

class Parser {
public:
    // Parses program.source, which must not change while the parser lives.
    Parser(Names& names, Program& program);

    // A whole text: statements up to the end.
    std::unique_ptr<FileNode> parseFile();

private:
    // Tokens, read one at a time. Newlines end statements except inside
    // parentheses and brackets; the stack says whether the innermost open
    // construct is a block. The token next() returns stays valid until the
    // following call of next().
    const Token& peek();
    const Token& next();
    void advance();
    bool isOp(const char* op);
    bool acceptOp(const char* op);
    bool isKeyword(const char* word);
    bool acceptKeyword(const char* word);
    bool acceptEol();
    void skipEols();
    void skipNewlines();
    bool atIdentifier();
    [[noreturn]] void fail(const std::string& reason);
    struct NewlineMode {
        NewlineMode(Parser& p, bool significant);
        ~NewlineMode();
        Parser& parser;
    };
    // A new node: counted, and the tree checked against the memory budget
    // as it grows.
    template <typename N>
    std::unique_ptr<N> make();
    template <typename N>
    std::unique_ptr<N> start(const Token& t);
    void finish(Node& n);
    void checkTreeSize();

    // Statements.
    void statements(std::vector<NodePtr>& out, bool classAllowed);
    NodePtr blockLikeStatement(bool classAllowed);
    NodePtr simpleStatement();
    NodePtr block();
    NodePtr blockAfterEols(const char* failure);
    NodePtr def(const std::string& className);
    NodePtr classDef();
    NodePtr ifStatement(bool isElseIf);
    NodePtr whileStatement();
    NodePtr forStatement();
    NodePtr switchStatement();
    NodePtr tryStatement();
    std::vector<Param> params();

    // Expressions.
    NodePtr equation();
    NodePtr operatorLevel(int level);
    NodePtr prefix();
    NodePtr value();
    NodePtr varDecl();
    NodePtr postfix();
    NodePtr primary();
    NodePtr container();
    NodePtr lambda();
    NodePtr stringLiteral(const Token& t);
    NodePtr interpolation();
    void callArgs(std::vector<NodePtr>& args);

    Names& names_;
    Program& program_;
    Lexer lexer_;
    Token current_;
    Token previous_;
    std::size_t lastEnd_ = 0;
    std::vector<bool> newlineSignificant_;
};

template <typename N>
std::unique_ptr<N> Parser::make() {
    if ((++program_.nodes & 1023) == 0)
        checkTreeSize();
    return std::make_unique<N>();
}

template <typename N>
std::unique_ptr<N> Parser::start(const Token& t) {
    auto n = make<N>();
    n->program = &program_;
    n->line = t.line;
    n->column = t.column;
    n->begin = t.offset;
    return n;
}

}  // namespace vnx::script
