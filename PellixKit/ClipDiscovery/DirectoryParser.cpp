/*
 * Runs format parsers over file trees and hands the clips they report to the caller's callback.
 * Inputs are grown to their topmost parents and merged, then each root gets one context on which
 * the listed parsers work in order. A clip sent through reportClipItem may first be checked
 * against the claims of the same parser list. The named files and derived values held by the
 * context are therefore common to reporting and claiming within one root.
 */
#include "PellixKit/ClipDiscovery/DirectoryParser.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "Platform/LogSink.h"

namespace PellixKit {

// The registry's contents live with the parsers (DirectoryParsersRegistry.cpp).
DirectoryParserList makeDirectoryParserRegistry();

namespace {

void runParsers(const FileRepresentation& root, DirectoryParserOptions options, const FoundClipItem& foundClipItem,
                const DirectoryParserList& parsers, const QSet<QUrl>& namedFiles = {}) {
    // One context serves the whole list, so a value that one parser caches through derived() is
    // there for the next. The cache ends with this root.
    const DirectoryParsingContext ctx(root, foundClipItem, options, &parsers, namedFiles);
    for (const auto& parser : parsers) {
        // A fault in one parser must not cost the clips the others find.
        try {
            // Clips reported before a throw stay reported. An exception from the callback also
            // ends up here unless the parser catches it, and costs only the rest of that parser's
            // run.
            parser->parseRepresentation(ctx);
        } catch (const std::exception& e) {
            // Through the log sink, which keeps a path's line breaks on the one line.
            Platform::writeLogLine(QByteArray("Clip discovery skipped a parser after an error: ") + e.what());
        } catch (...) {
            std::fprintf(stderr, "Clip discovery skipped a parser after an error.\n");
        }
    }
}

}  // namespace

DirectoryParsingContext::DirectoryParsingContext(FileRepresentation fileRepresentation,
                                                 FoundClipItem foundClipItemCallback, DirectoryParserOptions options,
                                                 const DirectoryParserList* parsers, QSet<QUrl> namedFiles)
    : fileRepresentation_(std::move(fileRepresentation)),
      foundClipItemCallback_(std::move(foundClipItemCallback)),
      options_(options),
      parsers_(parsers),
      shared_(std::make_shared<Shared>(Shared{std::move(namedFiles), {}})) {}

const DirectoryParserList& DirectoryParsingContext::parsers() const {
    // The fallback is resolved on use, so building a context without a list does not create the
    // registry.
    return parsers_ ? *parsers_ : DirectoryParsersFactory::all();
}

bool DirectoryParser::blockEmittingOfClipItemFromOtherParsers(const ClipItem&, const DirectoryParsingContext&) const {
    // A parser claims nothing unless it overrides this.
    return false;
}

std::vector<FileRepresentation> DirectoryParser::filterFileRepsForContextExclusions(
    const std::vector<FileRepresentation>& reps, const DirectoryParsingContext& ctx) const {
    const bool dropHidden = ctx.options().contains(DirectoryParserOptions::ignoreHiddenFiles);
    const bool dropAliases = ctx.options().contains(DirectoryParserOptions::ignoreAliases);
    if (!dropHidden && !dropAliases) return reps;
    const auto keep = [&](const FileRepresentation& rep) {
        // Being named outweighs both exclusions. With only ignoreHiddenFiles set, a hidden file
        // fails the first part and stays only if it was named, while an alias that is not hidden
        // passes.
        return !((dropHidden && rep.isHidden()) || (dropAliases && rep.isAlias())) || ctx.isNamedFile(rep.fileURL());
    };
    std::vector<FileRepresentation> kept;
    for (const FileRepresentation& rep : reps) {
        // One input can leave several nodes or none, so the results are appended to a flat list.
        auto survivors = rep.filter(keep);
        std::move(survivors.begin(), survivors.end(), std::back_inserter(kept));
    }
    return kept;
}

void DirectoryParser::reportClipItem(ClipItem clip, const DirectoryParsingContext& ctx) {
    // The reporting parser is asked too, so an override that claimed its own clips would withhold
    // them. Without attachProxies no parser is asked.
    if (ctx.options().contains(DirectoryParserOptions::attachProxies) &&
        DirectoryParsersFactory::checkParsersBlockingClipItem(clip, ctx)) {
        return;
    }
    // The move must come after the check, which still reads the clip.
    ctx.foundClipItemCallback()(std::move(clip));
}

const DirectoryParserList& DirectoryParsersFactory::all() {
    // Initialisation of a local static runs once, even when several threads make the first call.
    static const DirectoryParserList registry = makeDirectoryParserRegistry();
    return registry;
}

QStringList DirectoryParsersFactory::allSupportedFileExtensions() {
    QStringList extensions;
    for (const auto& parser : all()) {
        // Lower-cased here, so the result does not depend on how a parser spells its extensions.
        for (const QString& extension : parser->supportedFileExtensions()) extensions << extension.toLower();
    }
    return extensions;
}

void DirectoryParsersFactory::parseRepresentations(const std::vector<FileRepresentation>& reps,
                                                   DirectoryParserOptions options, const FoundClipItem& foundClipItem) {
    parseRepresentations(reps, options, foundClipItem, all());
}

void DirectoryParsersFactory::parseRepresentations(const std::vector<FileRepresentation>& reps,
                                                   DirectoryParserOptions options, const FoundClipItem& foundClipItem,
                                                   const DirectoryParserList& parsers) {
    std::vector<FileRepresentation> chains;
    chains.reserve(reps.size());
    QSet<QUrl> namedFiles;
    for (const FileRepresentation& rep : reps) {
        // Folders are not recorded, so a hidden file found inside a named folder stays subject to
        // the exclusions.
        if (!rep.isDirectory()) namedFiles.insert(rep.fileURL());
        // Climbs from a copy until no parent is left; an input without a parent is its own root.
        // Two files that reach the same folder give two chains, which the union below merges so
        // that parsers see both files in one tree.
        FileRepresentation top = rep;
        while (auto parent = top.parentRep()) top = std::move(*parent);
        chains.push_back(std::move(top));
    }
    for (const FileRepresentation& root : FileRepresentation::unionReps(chains)) {
        // Each root receives the full set of named files, which is why the loop above finishes
        // before any parser runs.
        runParsers(root, options, foundClipItem, parsers, namedFiles);
    }
}

void DirectoryParsersFactory::parseRepresentation(const FileRepresentation& rep, DirectoryParserOptions options,
                                                  const FoundClipItem& foundClipItem) {
    // No named files are passed, so the exclusions apply even to the given file itself.
    runParsers(rep, options, foundClipItem, all());
}

bool DirectoryParsersFactory::checkParsersBlockingClipItem(const ClipItem& clip, const DirectoryParsingContext& ctx) {
    for (const auto& parser : ctx.parsers()) {
        if (parser->blockEmittingOfClipItemFromOtherParsers(clip, ctx)) return true;
    }
    return false;
}

}  // namespace PellixKit
