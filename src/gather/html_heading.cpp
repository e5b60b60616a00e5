#include "html_heading.h"

#include <gumbo.h>

#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"

namespace gather {

namespace {

// Every block of one parse, linked through a header in front of it, so that a parse given up half-way is
// freed whole. The parser is C: nothing of its own needs unwinding when the clock jumps out of it.
class ParseArena {
  public:
    explicit ParseArena(std::chrono::milliseconds limit)
        : deadline_(std::chrono::steady_clock::now() + limit) {}
    ~ParseArena() {
        while (blocks_) release(blocks_ + 1);
    }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    static void* allocate(void* self, size_t size) {
        auto* arena = static_cast<ParseArena*>(self);
        auto* block = static_cast<Block*>(std::chrono::steady_clock::now() < arena->deadline_
                                              ? std::malloc(sizeof(Block) + size)
                                              : nullptr);
        if (!block) std::longjmp(arena->given_up_, 1);
        block->next = arena->blocks_;
        block->previous = nullptr;
        if (arena->blocks_) arena->blocks_->previous = block;
        arena->blocks_ = block;
        return block + 1;
    }
    static void deallocate(void* self, void* pointer) {
        if (pointer) static_cast<ParseArena*>(self)->release(pointer);
    }

    // The parsed page, or nothing when the parse ran out of time or memory. Only plain values live in this
    // frame, so the jump back into it skips no destructor.
    GumboOutput* parse(const std::string& bytes) {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParseArena::allocate;
        options.deallocator = &ParseArena::deallocate;
        options.userdata = this;
        if (setjmp(given_up_) != 0) return nullptr;
        return gumbo_parse_with_options(&options, bytes.data(), bytes.size());
    }

  private:
    struct alignas(std::max_align_t) Block {
        Block* previous;
        Block* next;
    };

    void release(void* pointer) {
        Block* block = static_cast<Block*>(pointer) - 1;
        (block->previous ? block->previous->next : blocks_) = block->next;
        if (block->next) block->next->previous = block->previous;
        std::free(block);
    }

    std::chrono::steady_clock::time_point deadline_;
    Block* blocks_ = nullptr;
    std::jmp_buf given_up_;
};

const GumboVector* children_of(const GumboNode* node) {
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

// Walks the tree in document order without recursion, so a deeply nested page cannot exhaust the stack.
template <typename Visit>
void walk(const GumboNode* root, Visit visit) {
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (!visit(node)) return;
        if (const GumboVector* children = children_of(node))
            for (unsigned i = children->length; i > 0; --i)
                pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
    }
}

}  // namespace

std::optional<QString> first_h1_text(const QString& html, std::chrono::milliseconds limit) {
    const std::string bytes = html.toStdString();
    // The arena frees the whole tree at the end.
    ParseArena arena(limit);
    const GumboOutput* output = arena.parse(bytes);
    if (!output)
        throw core::Error("the page could not be read within " + std::to_string(limit.count()) +
                          " ms: it is nested too deeply or too large");
    const GumboNode* h1 = nullptr;
    walk(output->document, [&h1](const GumboNode* node) {
        if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_H1) h1 = node;
        return h1 == nullptr;
    });
    if (!h1) return std::nullopt;
    std::string text;
    walk(h1, [&text](const GumboNode* node) {
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA)
            text += node->v.text.text;
        return true;
    });
    return QString::fromStdString(text).trimmed();
}

}  // namespace gather
