#include "admin/script/Ast.h"

namespace vnx::script {

Program::~Program() {
    memory::giveBack(account, charged);
}

std::string Node::text() const {
    if (!program || end <= begin || end > program->source.size())
        return {};
    return program->source.substr(begin, end - begin);
}

}  // namespace vnx::script
