/*
 * Answers three questions about a clip from its kind: the format label, the main file, and the
 * list of files with their roles. Each answer is a switch over the kind that reads the matching
 * payload, and a timeline is answered by asking its members, to any depth. The switches have no
 * default, so a new kind needs a case in all three, or it ends up with the unknown label, no main
 * file and no assets.
 */
#include "PellixKit/ClipDiscovery/ClipItem.h"

#include <QSet>

#include "PellixKit/ClipDiscovery/ClipListJSON.h"
#include "PellixKit/ClipDiscovery/URLPath.h"
#include "PellixKit/Core/KitExtensions.h"

namespace PellixKit {

R3DFileBacking::R3DFileBacking(const R3DFileBacking&) = default;
// The noexcept matters to containers: a growing std::vector of clips moves its elements only when
// their move cannot throw, and the payload variant can promise that only if its alternatives do.
R3DFileBacking::R3DFileBacking(R3DFileBacking&&) noexcept = default;
R3DFileBacking& R3DFileBacking::operator=(const R3DFileBacking&) = default;
R3DFileBacking& R3DFileBacking::operator=(R3DFileBacking&&) noexcept = default;
R3DFileBacking::~R3DFileBacking() = default;

// Does not check that kind and payload agree. The static factories, one per kind, pair them
// correctly, and the unchecked dereferences of backing(), clips() and url() in the switches below
// depend on that.
ClipItemType::ClipItemType(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

QString ClipItemType::formatDescriptionName() const {
    switch (kind_) {
        case Kind::mov: {
            const QString extension = URLPath::pathExtension(backing<MOVFileBacking>()->url()).toLower();
            // The extension is already in lower case, so CLIP.MP4 and clip.m4v both give "MPEG-4";
            // another extension, or none, gives "MOV".
            return extension == QLatin1String("mp4") || extension == QLatin1String("m4v") ? QStringLiteral("MPEG-4")
                                                                                          : QStringLiteral("MOV");
        }
        case Kind::m2t:
            return QStringLiteral("M2T");
        case Kind::mts:
            return QStringLiteral("MTS");
        case Kind::mxf:
        case Kind::arriMXF:
        case Kind::xocnMXF:
            return QStringLiteral("MXF");
        case Kind::crm:
            return QStringLiteral("CanonRAW");
        case Kind::r3d:
            return QStringLiteral("REDCODE");
        case Kind::braw:
            return QStringLiteral("BRAW");
        case Kind::arriARI:
        case Kind::arriARX:
            return QStringLiteral("ARRIRAW");
        case Kind::phantomCine:
            return QStringLiteral("PhantomCine");
        case Kind::dv:
            return QStringLiteral("DV");
        case Kind::nev:
            return QStringLiteral("NRAW");
        case Kind::timeline: {
            QStringList labels;
            for (const ClipItem& member : *clips()) {
                const QString label = member.type().formatDescriptionName();
                // Collects distinct labels: an mxf and an arriMXF member leave just "MXF", which
                // becomes the timeline's label, while an mxf and an r3d member leave two and give
                // "Span". An empty timeline leaves none and gives "Span" too.
                if (!labels.contains(label)) labels << label;
            }
            return labels.size() == 1 ? labels.front() : QStringLiteral("Span");
        }
        case Kind::audioFile:
            return QStringLiteral("Audio");
        case Kind::nonVideo:
            break;
    }
    return QStringLiteral("<Unknown>");
}

std::optional<QUrl> ClipItemType::primaryURL() const {
    const auto firstOf = [](const std::vector<QUrl>& urls) -> std::optional<QUrl> {
        // An empty list has to be caught here, as front() on an empty vector is undefined.
        if (urls.empty()) return std::nullopt;
        return urls.front();
    };
    switch (kind_) {
        case Kind::mov:
            return backing<MOVFileBacking>()->url();
        case Kind::crm:
            return backing<CRMFileBacking>()->url();
        case Kind::braw:
            return backing<BRAWFileBacking>()->url();
        case Kind::phantomCine:
            return backing<CineRawFileBacking>()->url();
        case Kind::dv:
            return backing<DVStreamFileBacking>()->url();
        case Kind::nev:
            return backing<NEVFileBacking>()->url();
        case Kind::mxf:
        case Kind::arriMXF:
        case Kind::xocnMXF:
            return backing<MXFFileBacking>()->primaryUrl();
        case Kind::m2t:
            return firstOf(backing<M2TFileBacking>()->urls());
        case Kind::mts:
            return firstOf(backing<MTSFileBacking>()->urls());
        case Kind::r3d:
            return firstOf(backing<R3DFileBacking>()->urls());
        case Kind::arriARI:
            return firstOf(backing<ARIFileBacking>()->urls());
        case Kind::arriARX:
            return firstOf(backing<ARXFileBacking>()->urls());
        case Kind::timeline:
            if (clips()->empty()) return std::nullopt;
            // Only the first member is asked: if it has no main file, neither has the timeline,
            // even when a later member has one.
            return clips()->front().primaryURL();
        case Kind::audioFile:
            return *url();
        case Kind::nonVideo:
            // A nonVideo clip does carry an address, but it is not offered as a main file.
            break;
    }
    return std::nullopt;
}

std::vector<Asset> ClipItem::retrieveClipAssets() const {
    std::vector<Asset> assets;
    const auto add = [&assets](const QUrl& url, Asset::AssetType type) {
        assets.push_back(Asset{fileSystemPathString(url), type});
    };
    const auto addAll = [&add](const std::vector<QUrl>& urls, Asset::AssetType type) {
        for (const QUrl& url : urls) add(url, type);
    };
    using Kind = ClipItemType::Kind;
    using T = Asset::AssetType;
    switch (type_.kind()) {
        case Kind::mov:
        case Kind::crm:
        case Kind::braw:
        case Kind::phantomCine:
        case Kind::dv:
        case Kind::nev:
            // Dereferenced without a check because primaryURL() returns a value for these six
            // single-file kinds. A kind backed by a list must not join this group, since its
            // primaryURL() is empty when the list is.
            add(*type_.primaryURL(), T::av);
            break;
        case Kind::m2t:
            addAll(type_.backing<M2TFileBacking>()->urls(), T::av);
            break;
        case Kind::mts:
            addAll(type_.backing<MTSFileBacking>()->urls(), T::av);
            break;
        case Kind::r3d:
            addAll(type_.backing<R3DFileBacking>()->urls(), T::av);
            break;
        case Kind::mxf:
        case Kind::arriMXF:
        case Kind::xocnMXF: {
            const MXFFileBacking& mxf = *type_.backing<MXFFileBacking>();
            // The main file comes first, and the separate sound files follow in their stored
            // order.
            add(mxf.primaryUrl(), T::av);
            addAll(mxf.audioUrls(), T::audio);
            break;
        }
        case Kind::arriARI: {
            const ARIFileBacking& ari = *type_.backing<ARIFileBacking>();
            // Frames are listed one asset per file, so a sequence of 240 frames with two sound
            // files gives 242 assets.
            addAll(ari.urls(), T::imageSeqFrame);
            addAll(ari.audioUrls(), T::audio);
            break;
        }
        case Kind::arriARX: {
            const ARXFileBacking& arx = *type_.backing<ARXFileBacking>();
            addAll(arx.urls(), T::imageSeqFrame);
            addAll(arx.audioUrls(), T::audio);
            break;
        }
        case Kind::timeline:
            for (const ClipItem& member : *type_.clips()) {
                // Members are expanded in timeline order, nested timelines included. Nothing is
                // merged, so a file used by two members is listed twice.
                auto memberAssets = member.retrieveClipAssets();
                assets.insert(assets.end(), memberAssets.begin(), memberAssets.end());
            }
            break;
        case Kind::audioFile:
            add(*type_.url(), T::audio);
            break;
        case Kind::nonVideo:
            // Leaves the list empty, in line with primaryURL(), which gives no file for this kind
            // either.
            break;
    }
    return assets;
}

}  // namespace PellixKit
