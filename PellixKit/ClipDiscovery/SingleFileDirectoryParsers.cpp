/*
 * Turns each file with a listed extension into one clip item of its own, with no grouping of
 * several files into a clip. The shared parseRepresentation does the work: it gathers matching
 * files from the whole tree, drops those the context excludes and reports the rest. The
 * constructors below supply only the two things that differ, the extension list and the function
 * that wraps a file's address in its clip type.
 */
#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

namespace PellixKit {

void SingleFileDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const auto candidates = ctx.fileRepresentation().flatFilter([this](const FileRepresentation& rep) {
        // The folder test comes first because a folder can carry a listed extension too, such as
        // one named "takes.dv".
        return !rep.isDirectory() && supportedFileExtensions_.contains(rep.extension());
    });
    // Tree order, as the listing gave it: these formats have nothing to sort by.
    for (const FileRepresentation& rep : filterFileRepsForContextExclusions(candidates, ctx)) {
        // The name has no extension, so a.wav and a.aiff in one folder give two items named "a"
        // that differ only by address.
        reportClipItem(ClipItem(rep.name(), makeType_(rep.fileURL())), ctx);
    }
}

CRMDirectoryParser::CRMDirectoryParser()
    : SingleFileDirectoryParser({QStringLiteral("crm")},
                                [](const QUrl& url) { return ClipItemType::crm(CRMFileBacking(url)); }) {}

BRAWDirectoryParser::BRAWDirectoryParser()
    : SingleFileDirectoryParser({QStringLiteral("braw")},
                                [](const QUrl& url) { return ClipItemType::braw(BRAWFileBacking(url)); }) {}

PhantomCineDirectoryParser::PhantomCineDirectoryParser()
    : SingleFileDirectoryParser({QStringLiteral("cine")},
                                [](const QUrl& url) { return ClipItemType::phantomCine(CineRawFileBacking(url)); }) {}

DVDirectoryParser::DVDirectoryParser()
    : SingleFileDirectoryParser({QStringLiteral("dv")},
                                [](const QUrl& url) { return ClipItemType::dv(DVStreamFileBacking(url)); }) {}

// One parser covers several extensions here, and the clip type takes the bare address rather than
// a backing object.
MiscAudioDirectoryParser::MiscAudioDirectoryParser()
    : SingleFileDirectoryParser({QStringLiteral("wav"), QStringLiteral("bwf"), QStringLiteral("ac3"),
                                 QStringLiteral("aac"), QStringLiteral("aiff")},
                                [](const QUrl& url) { return ClipItemType::audioFile(url); }) {}

NEVDirectoryParser::NEVDirectoryParser()
    : SingleFileDirectoryParser({QStringLiteral("nev")},
                                [](const QUrl& url) { return ClipItemType::nev(NEVFileBacking(url)); }) {}

}  // namespace PellixKit
