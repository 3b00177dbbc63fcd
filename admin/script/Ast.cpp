#include "admin/script/Ast.h"

namespace vnx::script {

namespace {

// Nodes whose deletion was put off by a deletion in progress on this thread;
// the outermost deletion takes them one at a time.
struct PendingNodes {
    bool deleting = false;
    bool alive = true;
    std::vector<Node*> nodes;
    ~PendingNodes() { alive = false; }
};

}  // namespace

void NodeDelete::operator()(Node* n) const {
    thread_local PendingNodes pending;
    if (!pending.alive) {
        delete n;
        return;
    }
    if (pending.deleting) {
        pending.nodes.push_back(n);
        return;
    }
    pending.deleting = true;
    delete n;
    while (!pending.nodes.empty()) {
        Node* next = pending.nodes.back();
        pending.nodes.pop_back();
        delete next;
    }
    pending.deleting = false;
    // A large tree leaves a large list behind: let it go too.
    if (pending.nodes.capacity() > 1024)
        std::vector<Node*>().swap(pending.nodes);
}

Program::~Program() {
    memory::giveBack(account, charged);
}

AssignOperator::AssignOperator(Names& names, const std::string& op)
    : text(op), fn(names.intern(op)) {
    if (op == "=") {
        kind = Kind::Assign;
    } else if (op == ":=") {
        kind = Kind::Reference;
    } else {
        kind = Kind::Compound;
        numOp = numOpOf(op.substr(0, op.size() - 1));
    }
}

std::string Node::text() const {
    if (!program || end <= begin || end > program->source.size())
        return {};
    return program->source.substr(begin, end - begin);
}

}  // namespace vnx::script
