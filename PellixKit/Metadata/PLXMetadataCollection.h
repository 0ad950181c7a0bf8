// An ordered collection of metadata items (insertion order, keys not unique; look-ups return the first
// match), and the reader that gives a file's file-system facts as items.
#pragma once

#include <QUrl>
#include <optional>
#include <type_traits>
#include <vector>

#include "PellixKit/Metadata/PLXMetadataItem.h"

namespace PellixKit {

struct PLXMetadataCollection {
    std::vector<PLXMetadataItem> metadataItems;

    void addItem(const PLXMetadataItem& item) { metadataItems.push_back(item); }
    void appendCollection(const PLXMetadataCollection& other) {
        metadataItems.insert(metadataItems.end(), other.metadataItems.begin(), other.metadataItems.end());
    }

    // The first item with the key (canonical equivalence, case-sensitive).
    std::optional<PLXMetadataItem> findItem(const QString& key) const;
    // The first item with the key and a present, equal key space; items without a key space never match.
    std::optional<PLXMetadataItem> findItem(const QString& key, const QString& keySpace) const;
    // Every item whose master key is present and equal, in collection order.
    std::vector<PLXMetadataItem> findItems(const QString& masterKey) const;

    // The operations below stop at the first exception their function throws and pass it on, with no
    // partial result.
    template <typename Predicate>
    std::optional<PLXMetadataItem> first(Predicate&& predicate) const {
        for (const PLXMetadataItem& item : metadataItems) {
            if (predicate(item)) return item;
        }
        return std::nullopt;
    }

    // A plain list, not a collection.
    template <typename Predicate>
    std::vector<PLXMetadataItem> filter(Predicate&& predicate) const {
        std::vector<PLXMetadataItem> result;
        for (const PLXMetadataItem& item : metadataItems) {
            if (predicate(item)) result.push_back(item);
        }
        return result;
    }

    // Item to item gives a new collection; item to anything else gives the list of results.
    template <typename Transform>
    auto map(Transform&& transform) const {
        using Result = std::decay_t<std::invoke_result_t<Transform&, const PLXMetadataItem&>>;
        if constexpr (std::is_same_v<Result, PLXMetadataItem>) {
            PLXMetadataCollection result;
            for (const PLXMetadataItem& item : metadataItems) result.metadataItems.push_back(transform(item));
            return result;
        } else {
            std::vector<Result> result;
            for (const PLXMetadataItem& item : metadataItems) result.push_back(transform(item));
            return result;
        }
    }

    // As map, for a transform returning std::optional; absent results are left out.
    template <typename Transform>
    auto compactMap(Transform&& transform) const {
        using Optional = std::decay_t<std::invoke_result_t<Transform&, const PLXMetadataItem&>>;
        using Result = typename Optional::value_type;
        if constexpr (std::is_same_v<Result, PLXMetadataItem>) {
            PLXMetadataCollection result;
            for (const PLXMetadataItem& item : metadataItems) {
                if (auto mapped = transform(item)) result.metadataItems.push_back(std::move(*mapped));
            }
            return result;
        } else {
            std::vector<Result> result;
            for (const PLXMetadataItem& item : metadataItems) {
                if (auto mapped = transform(item)) result.push_back(std::move(*mapped));
            }
            return result;
        }
    }

    template <typename Body>
    void forEach(Body&& body) const {
        for (const PLXMetadataItem& item : metadataItems) body(item);
    }
};

struct PLXFileMetadataReader {
    // "file.creationDate", "file.modificationDate" and "file.sourceName" (key space "file"), each only
    // when the file system reports it. A file that cannot be reached gives an empty collection.
    static PLXMetadataCollection getMetadataFromURL(const QUrl& url);
};

}  // namespace PellixKit
