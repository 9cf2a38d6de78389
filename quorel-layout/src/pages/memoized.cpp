// The memoised document and page run entries.
#include "../memo_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/pages/pages.hpp"

namespace quorel::layout {

namespace {

memo::Cache<DiagResult<LaidOutDocument>>& document_cache() {
    static NoDestructor<memo::Cache<DiagResult<LaidOutDocument>>> cache;
    return *cache;
}
memo::Cache<DiagResult<std::vector<LaidOutPage>>>& page_run_cache() {
    static NoDestructor<memo::Cache<DiagResult<std::vector<LaidOutPage>>>> cache;
    return *cache;
}

}  // namespace

std::size_t memo::document_cache_size() { return document_cache().size(); }
std::size_t memo::page_run_cache_size() { return page_run_cache().size(); }

DiagResult<LaidOutDocument> layout_document_memoized(PassContext& engine, const Content& content,
                                                     StyleChain styles) {
    Hasher128 key;
    hash_content(key, content);
    hash_style_chain(key, styles);
    // The document is laid out from the root locator the body makes; the
    // tracked one is never asked.
    static const Locator root;
    return memo::run(document_cache(), LayoutRoutine::document, key.finish128(), engine, root,
                     [&](PassContext& inner, const Locator&) {
                         return layout_document_body(inner, content, styles);
                     });
}

DiagResult<std::vector<LaidOutPage>> page_run_memoized(PassContext& engine,
                                                       std::span<const ContentWithChain> pairs,
                                                       const Locator& locator, StyleChain styles) {
    Hasher128 key;
    key.write_length_prefix(pairs.size());
    for (const ContentWithChain& pair : pairs) {
        hash_content(key, *pair.content);
        hash_style_chain(key, pair.chain);
    }
    hash_style_chain(key, styles);
    return memo::run(page_run_cache(), LayoutRoutine::page_run, key.finish128(), engine, locator,
                     [&](PassContext& inner, const Locator& inner_locator) {
                         return page_run_body(inner, pairs, inner_locator, styles);
                     });
}

DiagResult<std::vector<LaidOutPage>> page_run(PassContext& engine,
                                              std::span<const ContentWithChain> pairs,
                                              const Locator& locator, StyleChain styles) {
    return page_run_memoized(engine, pairs, locator, styles);
}

}  // namespace quorel::layout
