// A discovered clip: its name and what kind of media it is, with the files that make it up held by a small
// per-format record (a file backing). Plain values: copies never share changes.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <variant>
#include <vector>

namespace PellixKit {

struct Asset;

// One movie file.
class MOVFileBacking {
public:
    explicit MOVFileBacking(QUrl url) : url_(std::move(url)) {}
    const QUrl& url() const { return url_; }
    bool operator==(const MOVFileBacking&) const = default;

private:
    QUrl url_;
};

// A file whose kind is told by the clip type that carries it (Phantom Cine, DV stream, NEV).
template <typename Tag>
class SingleURLFileBacking {
public:
    explicit SingleURLFileBacking(QUrl url) : url_(std::move(url)) {}
    const QUrl& url() const { return url_; }
    bool operator==(const SingleURLFileBacking&) const = default;

private:
    QUrl url_;
};
using CineRawFileBacking = SingleURLFileBacking<struct CineRawTag>;
using DVStreamFileBacking = SingleURLFileBacking<struct DVStreamTag>;
using NEVFileBacking = SingleURLFileBacking<struct NEVTag>;

// The stream files of one clip, in order (one, or several for a span).
template <typename Tag>
class MultiURLFileBacking {
public:
    explicit MultiURLFileBacking(std::vector<QUrl> urls) : urls_(std::move(urls)) {}
    const std::vector<QUrl>& urls() const { return urls_; }
    bool operator==(const MultiURLFileBacking&) const = default;

private:
    std::vector<QUrl> urls_;
};
using MTSFileBacking = MultiURLFileBacking<struct MTSTag>;  // AVCHD streams
using M2TFileBacking = MultiURLFileBacking<struct M2TTag>;  // HDV transport streams

// The main MXF file and the separate audio files of the same clip.
class MXFFileBacking {
public:
    explicit MXFFileBacking(QUrl primaryUrl, std::vector<QUrl> audioUrls = {})
        : primaryUrl_(std::move(primaryUrl)), audioUrls_(std::move(audioUrls)) {}
    const QUrl& primaryUrl() const { return primaryUrl_; }
    const std::vector<QUrl>& audioUrls() const { return audioUrls_; }
    void setAudioUrls(std::vector<QUrl> urls) { audioUrls_ = std::move(urls); }
    bool operator==(const MXFFileBacking&) const = default;

private:
    QUrl primaryUrl_;
    std::vector<QUrl> audioUrls_;
};

// A clip file with an optional sidecar (Canon RAW, Blackmagic RAW).
template <typename Tag>
class SidecarFileBacking {
public:
    explicit SidecarFileBacking(QUrl url, std::optional<QUrl> sidecar = std::nullopt)
        : url_(std::move(url)), sidecar_(std::move(sidecar)) {}
    const QUrl& url() const { return url_; }
    const std::optional<QUrl>& sidecar() const { return sidecar_; }
    void setSidecar(std::optional<QUrl> sidecar) { sidecar_ = std::move(sidecar); }
    bool operator==(const SidecarFileBacking&) const = default;

private:
    QUrl url_;
    std::optional<QUrl> sidecar_;
};
using CRMFileBacking = SidecarFileBacking<struct CRMTag>;
using BRAWFileBacking = SidecarFileBacking<struct BRAWTag>;

// The segment files of a RED recording, with an optional sidecar and proxy.
class R3DFileBacking {
public:
    using ProxyType = std::variant<MOVFileBacking, MXFFileBacking>;  // a movie or an MXF proxy

    explicit R3DFileBacking(std::vector<QUrl> urls) : urls_(std::move(urls)) {}
    // Out of line: inlined copies of the optional proxy trip a false "maybe uninitialized" in g++ 12.
    R3DFileBacking(const R3DFileBacking&);
    R3DFileBacking(R3DFileBacking&&) noexcept;
    R3DFileBacking& operator=(const R3DFileBacking&);
    R3DFileBacking& operator=(R3DFileBacking&&) noexcept;
    ~R3DFileBacking();
    const std::vector<QUrl>& urls() const { return urls_; }
    const std::optional<QUrl>& sidecar() const { return sidecar_; }
    void setSidecar(std::optional<QUrl> sidecar) { sidecar_ = std::move(sidecar); }
    const std::optional<ProxyType>& proxy() const { return proxy_; }
    void setProxy(std::optional<ProxyType> proxy) { proxy_ = std::move(proxy); }
    bool operator==(const R3DFileBacking&) const = default;

private:
    std::vector<QUrl> urls_;
    std::optional<QUrl> sidecar_;
    std::optional<ProxyType> proxy_;
};

// The frame files of an ARRIRAW sequence, with an optional sidecar and the sequence's audio files.
template <typename Tag>
class FrameSequenceFileBacking {
public:
    explicit FrameSequenceFileBacking(std::vector<QUrl> urls, std::vector<QUrl> audioUrls = {})
        : urls_(std::move(urls)), audioUrls_(std::move(audioUrls)) {}
    const std::vector<QUrl>& urls() const { return urls_; }
    const std::optional<QUrl>& sidecar() const { return sidecar_; }
    void setSidecar(std::optional<QUrl> sidecar) { sidecar_ = std::move(sidecar); }
    const std::vector<QUrl>& audioUrls() const { return audioUrls_; }
    void setAudioUrls(std::vector<QUrl> urls) { audioUrls_ = std::move(urls); }
    bool operator==(const FrameSequenceFileBacking&) const = default;

private:
    std::vector<QUrl> urls_;
    std::optional<QUrl> sidecar_;
    std::vector<QUrl> audioUrls_;
};
using ARIFileBacking = FrameSequenceFileBacking<struct ARITag>;
using ARXFileBacking = FrameSequenceFileBacking<struct ARXTag>;

class ClipItem;

// What kind of clip a ClipItem is, with its payload. Several kinds share a backing type (mxf, arriMXF and
// xocnMXF all carry an MXFFileBacking), so the kind is held alongside the payload.
class ClipItemType {
public:
    enum class Kind {
        mov,
        m2t,
        mts,
        mxf,
        crm,
        r3d,
        braw,
        arriMXF,
        arriARI,
        arriARX,
        xocnMXF,
        phantomCine,
        dv,
        nev,
        timeline,
        audioFile,
        nonVideo
    };

    static ClipItemType mov(MOVFileBacking b);
    static ClipItemType m2t(M2TFileBacking b);
    static ClipItemType mts(MTSFileBacking b);
    static ClipItemType mxf(MXFFileBacking b);
    static ClipItemType crm(CRMFileBacking b);
    static ClipItemType r3d(R3DFileBacking b);
    static ClipItemType braw(BRAWFileBacking b);
    static ClipItemType arriMXF(MXFFileBacking b);
    static ClipItemType arriARI(ARIFileBacking b);
    static ClipItemType arriARX(ARXFileBacking b);
    static ClipItemType xocnMXF(MXFFileBacking b);
    static ClipItemType phantomCine(CineRawFileBacking b);
    static ClipItemType dv(DVStreamFileBacking b);
    static ClipItemType nev(NEVFileBacking b);
    static ClipItemType timeline(std::vector<ClipItem> clips);
    static ClipItemType audioFile(QUrl url);
    static ClipItemType nonVideo(QUrl url);

    Kind kind() const { return kind_; }

    // The payload as the given backing type, or null when the clip carries another one. For audioFile and
    // nonVideo use url(); for timeline, clips().
    template <typename Backing>
    const Backing* backing() const {
        return std::get_if<Backing>(&payload_);
    }
    const std::vector<ClipItem>* clips() const { return std::get_if<std::vector<ClipItem>>(&payload_); }
    const QUrl* url() const { return std::get_if<QUrl>(&payload_); }

    // The short format label ("MOV", "MPEG-4", "MXF", "REDCODE", ..., "Span" for a mixed timeline).
    QString formatDescriptionName() const;
    // The clip's main file; absent for an empty file list, an empty timeline and nonVideo.
    std::optional<QUrl> primaryURL() const;

private:
    using Payload = std::variant<MOVFileBacking, M2TFileBacking, MTSFileBacking, MXFFileBacking, CRMFileBacking,
                                 R3DFileBacking, BRAWFileBacking, ARIFileBacking, ARXFileBacking, CineRawFileBacking,
                                 DVStreamFileBacking, NEVFileBacking, std::vector<ClipItem>, QUrl>;
    ClipItemType(Kind kind, Payload payload);

    Kind kind_;
    Payload payload_;
};

class ClipItem {
public:
    ClipItem(QString clipName, ClipItemType type) : clipName_(std::move(clipName)), type_(std::move(type)) {}

    static ClipItem MOVClipItem(const QString& name, const QUrl& fileURL) {
        return ClipItem(name, ClipItemType::mov(MOVFileBacking(fileURL)));
    }

    const QString& clipName() const { return clipName_; }
    const ClipItemType& type() const { return type_; }
    void setType(ClipItemType type) { type_ = std::move(type); }

    std::optional<QUrl> primaryURL() const { return type_.primaryURL(); }
    // Every file of the clip tagged with what it holds, for the clip-list JSON.
    std::vector<Asset> retrieveClipAssets() const;

private:
    QString clipName_;
    ClipItemType type_;
};

// Defined once ClipItem is complete: making the payload needs every type it can hold.
inline ClipItemType ClipItemType::mov(MOVFileBacking b) { return {Kind::mov, std::move(b)}; }
inline ClipItemType ClipItemType::m2t(M2TFileBacking b) { return {Kind::m2t, std::move(b)}; }
inline ClipItemType ClipItemType::mts(MTSFileBacking b) { return {Kind::mts, std::move(b)}; }
inline ClipItemType ClipItemType::mxf(MXFFileBacking b) { return {Kind::mxf, std::move(b)}; }
inline ClipItemType ClipItemType::crm(CRMFileBacking b) { return {Kind::crm, std::move(b)}; }
inline ClipItemType ClipItemType::r3d(R3DFileBacking b) { return {Kind::r3d, std::move(b)}; }
inline ClipItemType ClipItemType::braw(BRAWFileBacking b) { return {Kind::braw, std::move(b)}; }
inline ClipItemType ClipItemType::arriMXF(MXFFileBacking b) { return {Kind::arriMXF, std::move(b)}; }
inline ClipItemType ClipItemType::arriARI(ARIFileBacking b) { return {Kind::arriARI, std::move(b)}; }
inline ClipItemType ClipItemType::arriARX(ARXFileBacking b) { return {Kind::arriARX, std::move(b)}; }
inline ClipItemType ClipItemType::xocnMXF(MXFFileBacking b) { return {Kind::xocnMXF, std::move(b)}; }
inline ClipItemType ClipItemType::phantomCine(CineRawFileBacking b) { return {Kind::phantomCine, std::move(b)}; }
inline ClipItemType ClipItemType::dv(DVStreamFileBacking b) { return {Kind::dv, std::move(b)}; }
inline ClipItemType ClipItemType::nev(NEVFileBacking b) { return {Kind::nev, std::move(b)}; }
inline ClipItemType ClipItemType::timeline(std::vector<ClipItem> clips) { return {Kind::timeline, std::move(clips)}; }
inline ClipItemType ClipItemType::audioFile(QUrl url) { return {Kind::audioFile, std::move(url)}; }
inline ClipItemType ClipItemType::nonVideo(QUrl url) { return {Kind::nonVideo, std::move(url)}; }

}  // namespace PellixKit
