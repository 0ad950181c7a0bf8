// Clip discovery's entry and the contract every format parser fulfils: the options that steer the parsers,
// the per-tree context, the exclusion filter for hidden and alias files, the rule by which a clip that another
// parser claims is withheld, and the registry that runs the parsers over merged file trees.
#pragma once

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "PellixKit/ClipDiscovery/ClipItem.h"
#include "PellixKit/ClipDiscovery/FileRepresentation.h"

namespace PellixKit {

// Flags held in a signed machine word.
class DirectoryParserOptions {
public:
    using RawValue = std::int64_t;

    constexpr DirectoryParserOptions() = default;
    constexpr explicit DirectoryParserOptions(RawValue rawValue) : rawValue_(rawValue) {}

    // Join the files of one multi-file recording into one clip.
    static const DirectoryParserOptions combineSpans;
    static const DirectoryParserOptions combineAudioVideoMetadataSidecars;
    static const DirectoryParserOptions allowPartialSpans;
    // Withhold clips that some parser claims as a proxy or sidecar of its own clip.
    static const DirectoryParserOptions attachProxies;
    static const DirectoryParserOptions ignoreHiddenFiles;
    static const DirectoryParserOptions ignoreAliases;
    static const DirectoryParserOptions all;
    static const DirectoryParserOptions none;

    constexpr RawValue rawValue() const { return rawValue_; }
    constexpr bool contains(DirectoryParserOptions member) const {
        return (rawValue_ & member.rawValue_) == member.rawValue_;
    }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    constexpr void insert(DirectoryParserOptions member) { rawValue_ |= member.rawValue_; }
    constexpr void remove(DirectoryParserOptions member) { rawValue_ &= ~member.rawValue_; }
    constexpr DirectoryParserOptions operator|(DirectoryParserOptions other) const {
        return DirectoryParserOptions(rawValue_ | other.rawValue_);
    }
    constexpr DirectoryParserOptions operator&(DirectoryParserOptions other) const {
        return DirectoryParserOptions(rawValue_ & other.rawValue_);
    }
    constexpr bool operator==(const DirectoryParserOptions&) const = default;

private:
    RawValue rawValue_ = 0;
};

inline constexpr DirectoryParserOptions DirectoryParserOptions::combineSpans{1};
inline constexpr DirectoryParserOptions DirectoryParserOptions::combineAudioVideoMetadataSidecars{2};
inline constexpr DirectoryParserOptions DirectoryParserOptions::allowPartialSpans{4};
inline constexpr DirectoryParserOptions DirectoryParserOptions::attachProxies{8};
inline constexpr DirectoryParserOptions DirectoryParserOptions::ignoreHiddenFiles{16};
inline constexpr DirectoryParserOptions DirectoryParserOptions::ignoreAliases{32};
inline constexpr DirectoryParserOptions DirectoryParserOptions::all{63};
inline constexpr DirectoryParserOptions DirectoryParserOptions::none{0};

class DirectoryParser;
// The clip is handed over: a receiver that keeps it (a clip list of a hundred thousand clips) moves it, without a
// copy. A receiver taking a const reference is called the same way.
using FoundClipItem = std::function<void(ClipItem&&)>;
using DirectoryParserList = std::vector<std::shared_ptr<const DirectoryParser>>;

// What one parser call works on: one merged tree, where to report clips, and the options.
class DirectoryParsingContext {
public:
    DirectoryParsingContext(FileRepresentation fileRepresentation, FoundClipItem foundClipItemCallback,
                            DirectoryParserOptions options, const DirectoryParserList* parsers = nullptr,
                            QSet<QUrl> namedFiles = {});

    const FileRepresentation& fileRepresentation() const { return fileRepresentation_; }
    const FoundClipItem& foundClipItemCallback() const { return foundClipItemCallback_; }
    DirectoryParserOptions options() const { return options_; }
    // The parsers asked by the blocking rule: the registry, unless discovery was run over another list.
    const DirectoryParserList& parsers() const;
    // Whether the user named this file himself rather than a folder walk finding it; the exclusion filter
    // keeps such files.
    bool isNamedFile(const QUrl& url) const { return shared_->namedFiles.contains(url); }

    // A value derived once from the context's tree (an index that a parser's claims look names up in), made
    // by `make` on first use under `key` and shared by copies of the context. Discovery runs on one thread,
    // and so does this cache.
    template <typename T, typename Make>
    T& derived(const void* key, Make&& make) const {
        std::shared_ptr<void>& slot = shared_->derived[key];
        if (!slot) slot = std::make_shared<T>(make());
        return *static_cast<T*>(slot.get());
    }

private:
    struct Shared {
        QSet<QUrl> namedFiles;
        std::unordered_map<const void*, std::shared_ptr<void>> derived;
    };

    FileRepresentation fileRepresentation_;
    FoundClipItem foundClipItemCallback_;
    DirectoryParserOptions options_;
    const DirectoryParserList* parsers_;  // not owned; outlives the context (the registry, or the caller's list)
    std::shared_ptr<Shared> shared_;
};

class DirectoryParser {
public:
    virtual ~DirectoryParser() = default;

    // Lower-case extensions, without the dot, of the files the parser looks at.
    virtual QStringList supportedFileExtensions() const = 0;
    // Reports every clip the parser recognises in the context's tree, under the blocking rule. Throws nothing.
    virtual void parseRepresentation(const DirectoryParsingContext& parsingContext) const = 0;
    // True when this parser claims the clip's files for a clip of its own.
    virtual bool blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                         const DirectoryParsingContext& ctx) const;

    // Each node's filter() dropping hidden files (with ignoreHiddenFiles) and aliases (with ignoreAliases) that
    // a folder walk found; files the user named are kept.
    std::vector<FileRepresentation> filterFileRepsForContextExclusions(const std::vector<FileRepresentation>& reps,
                                                                       const DirectoryParsingContext& ctx) const;

protected:
    // The blocking rule: with attachProxies a clip that any parser claims is dropped silently; otherwise it
    // goes to the context's callback.
    static void reportClipItem(ClipItem clip, const DirectoryParsingContext& ctx);
};

// The parser registry and the discovery entry.
class DirectoryParsersFactory {
public:
    DirectoryParsersFactory() = delete;

    // The thirteen parsers in their fixed order, made once on first use.
    static const DirectoryParserList& all();
    // Every parser's extensions in registry order, duplicates kept, sidecar extensions left out.
    static QStringList allSupportedFileExtensions();

    // Grows every input to its top-level folder, merges the chains into a forest and runs every parser over
    // every root. Clips are reported synchronously on the calling thread; nothing is thrown. Inputs that are
    // files are named files: hidden or links, they are still parsed.
    static void parseRepresentations(const std::vector<FileRepresentation>& reps, DirectoryParserOptions options,
                                     const FoundClipItem& foundClipItem);
    // The same over another list of parsers.
    static void parseRepresentations(const std::vector<FileRepresentation>& reps, DirectoryParserOptions options,
                                     const FoundClipItem& foundClipItem, const DirectoryParserList& parsers);
    // One tree as given: no parent chain and no merge.
    static void parseRepresentation(const FileRepresentation& rep, DirectoryParserOptions options,
                                    const FoundClipItem& foundClipItem);

    // Whether any parser of the context's list claims the clip (asked in order, stopping at the first yes).
    static bool checkParsersBlockingClipItem(const ClipItem& clip, const DirectoryParsingContext& ctx);
};

}  // namespace PellixKit
