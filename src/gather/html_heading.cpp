#include "html_heading.h"

#include <gumbo.h>

#include <memory>
#include <string>
#include <vector>

namespace gather {

namespace {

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

std::optional<QString> first_h1_text(const QString& html) {
    const std::string bytes = html.toStdString();
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, bytes.data(), bytes.size()),
        [](GumboOutput* parsed) { gumbo_destroy_output(&kGumboDefaultOptions, parsed); });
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
