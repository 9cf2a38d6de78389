/*
 * Implements a syntax tree node as a tagged union: a leaf held in place, or a counted handle to an
 * inner or error record. Copies share records, and changes to a record go through make_mut. Inner
 * nodes total the length, node count and error flag of their children when built, so queries need
 * no walk. The form tag decides which union member is alive, and every construction, move and
 * destruction must keep the two in step. Most walks over whole trees use an explicit stack, so
 * deep nesting does not use up the call stack.
 */
#include "quorel/syntax/syntax_node.hpp"

#include <new>

#include "quorel/utils/internal_error.hpp"

namespace quorel::syntax {

NodeError NodeError::make(std::string_view message) {
    NodeError error;
    error.message = SharedString(message);
    return error;
}

// The default node is an empty End leaf without a number. Its leaf_ member is alive, which the
// factories below and moved-from nodes count on.
SyntaxNode::SyntaxNode() noexcept : kind_(SyntaxKind::End), form_(Form::Leaf) {
    new (&leaf_) Leaf{SharedString(), NodeSpan::detached()};
}

SyntaxNode::SyntaxNode(const SyntaxNode& other) noexcept {
    copy_from(other);
}

SyntaxNode::SyntaxNode(SyntaxNode&& other) noexcept {
    move_from(other);
}

SyntaxNode& SyntaxNode::operator=(const SyntaxNode& other) noexcept {
    if (this != &other) {
        // The copy comes before destroy() because other may lie inside this node's own subtree,
        // for example when a node is replaced by one of its children. Destroying first could free
        // the source.
        SyntaxNode copy(other);
        destroy();
        move_from(copy);
    }
    return *this;
}

SyntaxNode& SyntaxNode::operator=(SyntaxNode&& other) noexcept {
    if (this != &other) {
        // Taken out first for the same reason: destroy() may free the record that holds other.
        SyntaxNode taken(std::move(other));
        destroy();
        move_from(taken);
    }
    return *this;
}

SyntaxNode::~SyntaxNode() {
    destroy();
}

// Expects raw storage: the placement new overwrites the union without ending the life of an
// earlier member, so an initialized node must go through destroy() first.
void SyntaxNode::copy_from(const SyntaxNode& other) noexcept {
    kind_ = other.kind_;
    form_ = other.form_;
    switch (form_) {
        case Form::Leaf:
            new (&leaf_) Leaf(other.leaf_);
            break;
        case Form::Inner:
            new (&inner_) Rc<InnerNode>(other.inner_);
            break;
        case Form::Error:
            new (&error_) Rc<ErrorNode>(other.error_);
            break;
    }
}

// Expects raw storage, like copy_from. The source ends as a valid node that can be read, assigned
// or destroyed again.
void SyntaxNode::move_from(SyntaxNode& other) noexcept {
    kind_ = other.kind_;
    form_ = other.form_;
    switch (form_) {
        case Form::Leaf:
            new (&leaf_) Leaf(std::move(other.leaf_));
            break;
        case Form::Inner:
            new (&inner_) Rc<InnerNode>(std::move(other.inner_));
            break;
        case Form::Error:
            new (&error_) Rc<ErrorNode>(std::move(other.error_));
            break;
    }
    // Leave the source as the default node.
    other.destroy();
    other.kind_ = SyntaxKind::End;
    other.form_ = Form::Leaf;
    new (&other.leaf_) Leaf{SharedString(), NodeSpan::detached()};
}

// Ends the life of the active member but leaves form_ as it was. The caller must construct a new
// member before the node is used or destroyed again.
void SyntaxNode::destroy() noexcept {
    switch (form_) {
        case Form::Leaf:
            leaf_.~Leaf();
            break;
        case Form::Inner:
            // Takes the subtree apart first, so the handle's destructor on the next line has no
            // deep tree left to release.
            release_inner(inner_);
            inner_.~Rc<InnerNode>();
            break;
        case Form::Error:
            error_.~Rc<ErrorNode>();
            break;
    }
}

// Releases an inner record without recursing once per tree level: children of
// records that die here go onto a work list instead of being destroyed inside
// their parent's destructor.
void SyntaxNode::release_inner(Rc<InnerNode>& rc) noexcept {
    // The handle is empty after a move, as in move_from or the work list below.
    if (!rc) return;
    InnerNode* data = rc.get_mut_if_unique();
    // Another handle still uses the record, so only this reference is dropped and the children
    // stay untouched.
    if (!data) {
        rc.reset();
        return;
    }
    // With no inner child, ordinary destruction goes just one level down, and the work list need
    // not be allocated.
    bool deep = false;
    for (const auto& child : data->children) deep |= child.is_inner();
    if (!deep) {
        rc.reset();
        return;
    }
    std::vector<Rc<InnerNode>> work;
    work.push_back(std::move(rc));
    while (!work.empty()) {
        Rc<InnerNode> current = std::move(work.back());
        work.pop_back();
        // Only a record that dies here gives up its children. For a chain A > B > C, A is popped
        // and B pushed, A is freed, then B is popped and C pushed. A shared record just loses one
        // reference.
        if (InnerNode* d = current.get_mut_if_unique()) {
            for (auto& child : d->children) {
                if (child.is_inner() && child.inner_) work.push_back(std::move(child.inner_));
            }
            // The moved-from children hold empty handles; their destructors are trivial now.
            d->children.clear();
        }
        current.reset();
    }
}

// Reuses the default node's live leaf_, so only kind and text change; the span stays detached
// until set_span.
SyntaxNode SyntaxNode::leaf(SyntaxKind kind, SharedString text) {
    SyntaxNode node;
    node.kind_ = kind;
    node.leaf_.text = std::move(text);
    return node;
}

// Sums direct children only, since inner ones carry their own totals. A leaf of length 3 and an
// inner child of length 5 with count 4 give length 8 and count 1 + 1 + 4 = 6. The node counts
// itself, so the count is 1 even without children.
SyntaxNode SyntaxNode::inner(SyntaxKind kind, std::vector<SyntaxNode> children) {
    std::uint64_t len = 0;
    std::uint64_t count = 1;
    bool errors = false;
    for (const auto& child : children) {
        switch (child.form_) {
            case Form::Leaf:
                len += child.leaf_.text.size();
                count += 1;
                break;
            case Form::Error:
                len += child.error_->text.size();
                count += 1;
                errors = true;
                break;
            case Form::Inner:
                len += child.inner_->len;
                count += child.inner_->descendant_count;
                errors |= child.inner_->has_errors;
                break;
        }
    }
    SyntaxNode node;
    // The default leaf must be ended before the handle is constructed in the same storage, and
    // form_ must change with it, or the destructor would treat the handle as a leaf.
    node.leaf_.~Leaf();
    node.kind_ = kind;
    node.form_ = Form::Inner;
    new (&node.inner_) Rc<InnerNode>(Rc<InnerNode>::make(
        InnerNode{kind, len, NodeSpan::detached(), count, errors, 0, std::move(children)}));
    return node;
}

SyntaxNode SyntaxNode::error(NodeError error, SharedString text) {
    SyntaxNode node;
    node.leaf_.~Leaf();
    node.kind_ = SyntaxKind::Error;
    node.form_ = Form::Error;
    new (&node.error_)
        Rc<ErrorNode>(Rc<ErrorNode>::make(ErrorNode{std::move(text), std::move(error)}));
    return node;
}

std::size_t SyntaxNode::len() const {
    switch (form_) {
        case Form::Leaf:
            return leaf_.text.size();
        case Form::Inner:
            return inner_->len;
        case Form::Error:
            return error_->text.size();
    }
    return 0;
}

NodeSpan SyntaxNode::span() const {
    switch (form_) {
        case Form::Leaf:
            return leaf_.span;
        case Form::Inner:
            return inner_->span;
        case Form::Error:
            // An error's span lives in its NodeError, so a collected error keeps its position
            // apart from the tree.
            return error_->error.span;
    }
    return NodeSpan::detached();
}

// Inner nodes answer with a static empty string, since a reference cannot be made from joined
// text; full_text() does the joining.
const SharedString& SyntaxNode::text() const {
    static const SharedString kEmpty;
    switch (form_) {
        case Form::Leaf:
            return leaf_.text;
        case Form::Error:
            return error_->text;
        case Form::Inner:
            break;
    }
    return kEmpty;
}

std::string SyntaxNode::full_text() const {
    std::string out;
    out.reserve(len());
    // Depth-first with an explicit stack of (node, next child).
    std::vector<std::pair<const SyntaxNode*, std::size_t>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        // Reached only when the starting node is not inner, as such children are appended below
        // without being pushed.
        if (!node->is_inner()) {
            out += node->text().view();
            stack.pop_back();
            continue;
        }
        auto kids = node->children();
        if (next >= kids.size()) {
            stack.pop_back();
            continue;
        }
        // next must advance before emplace_back, which may reallocate the stack and leave the
        // references node and next dangling.
        const SyntaxNode* child = &kids[next++];
        if (child->is_inner()) {
            stack.emplace_back(child, 0);
        } else {
            out += child->text().view();
        }
    }
    return out;
}

// The span borrows the record's vector, so it must not be used after that vector changes or the
// record is released.
std::span<const SyntaxNode> SyntaxNode::children() const {
    if (form_ != Form::Inner) return {};
    return inner_->children;
}

std::uint64_t SyntaxNode::descendant_count() const {
    return form_ == Form::Inner ? inner_->descendant_count : 1;
}

bool SyntaxNode::has_errors() const {
    switch (form_) {
        case Form::Leaf:
            return false;
        case Form::Inner:
            return inner_->has_errors;
        case Form::Error:
            return true;
    }
    return false;
}

std::uint64_t SyntaxNode::upper_bound() const {
    return form_ == Form::Inner ? inner_->upper_bound : 0;
}

const NodeError* SyntaxNode::error_data() const {
    return form_ == Form::Error ? &error_->error : nullptr;
}

std::vector<NodeError> SyntaxNode::collect_errors() const {
    std::vector<NodeError> out;
    if (!has_errors()) return out;
    std::vector<const SyntaxNode*> stack{this};
    while (!stack.empty()) {
        const SyntaxNode* node = stack.back();
        stack.pop_back();
        if (node->is_error_node()) {
            // Error-free subtrees are skipped by their flag, so the walk enters only branches that
            // lead to an error.
            out.push_back(node->error_->error);
        } else if (node->has_errors()) {
            auto kids = node->children();
            // Pushed in reverse so that the first child is popped first and errors come out in
            // source order.
            for (std::size_t i = kids.size(); i-- > 0;) stack.push_back(&kids[i]);
        }
    }
    return out;
}

InnerNode& SyntaxNode::inner_mut() {
    return inner_.make_mut();
}
ErrorNode& SyntaxNode::error_mut() {
    return error_.make_mut();
}

void SyntaxNode::add_hint(std::string_view hint) {
    if (form_ != Form::Error) return;
    error_mut().error.hints.push_back(SharedString(hint));
}

// Changes this node alone; descendants keep their spans.
void SyntaxNode::set_span(NodeSpan span) {
    switch (form_) {
        case Form::Leaf:
            leaf_.span = span;
            break;
        case Form::Inner:
            inner_mut().span = span;
            break;
        case Form::Error:
            error_mut().error.span = span;
            break;
    }
}

void SyntaxNode::set_upper_bound(std::uint64_t bound) {
    if (form_ == Form::Inner) inner_mut().upper_bound = bound;
}

// The totals computed in inner() are not updated after edits through this pointer, so an edit must
// keep the children's lengths, counts and error flags. Null for leaves and errors.
std::vector<SyntaxNode>* SyntaxNode::children_mut() {
    if (form_ != Form::Inner) return nullptr;
    return &inner_mut().children;
}

void SyntaxNode::assign_span_to_all(NodeSpan span) {
    std::vector<SyntaxNode*> stack{this};
    while (!stack.empty()) {
        SyntaxNode* node = stack.back();
        stack.pop_back();
        node->set_span(span);
        if (node->is_inner()) {
            // The record is made mutable before pointers to its children are taken, so the writes
            // that follow land in this tree's own child vector.
            InnerNode& data = node->inner_mut();
            data.upper_bound = span.number();
            for (auto& child : data.children) stack.push_back(&child);
        }
    }
}

// An inner node stores its kind twice, in the handle node and in the record, and both must agree.
void SyntaxNode::change_kind(SyntaxKind kind) {
    switch (form_) {
        case Form::Leaf:
            kind_ = kind;
            break;
        case Form::Inner:
            kind_ = kind;
            inner_mut().kind = kind;
            break;
        case Form::Error:
            throw InternalError("cannot convert error");
    }
}

void SyntaxNode::turn_into_error(std::string_view message) {
    if (kind_ == SyntaxKind::Error) return;
    // Collapses a whole subtree into one error node with the same text, so its length stays the
    // same while the children are lost. Existing errors return above and keep their first message.
    SyntaxNode taken = std::move(*this);
    std::string text = taken.full_text();
    *this = error(NodeError::make(message), SharedString(std::string_view(text)));
}

void SyntaxNode::mark_expected(std::string_view what) {
    SyntaxKind kind = kind_;
    if (kind == SyntaxKind::Error) return;
    // The word and kind are read before turn_into_error replaces the node, because the hint below
    // still needs them.
    std::string word(text().view());
    std::string message =
        "expected " + std::string(what) + ", found " + std::string(message_name(kind));
    turn_into_error(message);
    // For a keyword `let` where an identifier was expected, the hint suggests `let_`.
    if (is_keyword(kind) && (what == "identifier" || what == "pattern")) {
        add_hint("keyword `" + word + "` is not allowed as an identifier; try `" + word +
                 "_` instead");
    }
}

void SyntaxNode::mark_unexpected() {
    turn_into_error("unexpected " + std::string(message_name(kind_)));
}

// Spans and upper bounds count too, so two trees with equal text but different numbering are
// unequal.
bool operator==(const SyntaxNode& a, const SyntaxNode& b) {
    if (a.form_ != b.form_ || a.kind_ != b.kind_) return false;
    switch (a.form_) {
        case SyntaxNode::Form::Leaf:
            return a.leaf_.text == b.leaf_.text && a.leaf_.span == b.leaf_.span;
        case SyntaxNode::Form::Error: {
            if (ptr_eq(a.error_, b.error_)) return true;
            const ErrorNode& x = *a.error_;
            const ErrorNode& y = *b.error_;
            if (x.text != y.text || x.error.span != y.error.span ||
                x.error.message != y.error.message || x.error.hints.size() != y.error.hints.size())
                return false;
            for (std::size_t i = 0; i < x.error.hints.size(); ++i)
                if (x.error.hints[i] != y.error.hints[i]) return false;
            return true;
        }
        case SyntaxNode::Form::Inner: {
            // Copies that still share a record are equal without a walk.
            if (ptr_eq(a.inner_, b.inner_)) return true;
            const InnerNode& x = *a.inner_;
            const InnerNode& y = *b.inner_;
            // The stored totals are compared first, so most differing trees are told apart before
            // the children are compared level by level.
            return x.len == y.len && x.span == y.span && x.descendant_count == y.descendant_count &&
                   x.upper_bound == y.upper_bound && x.children == y.children;
        }
    }
    return false;
}

}  // namespace quorel::syntax
