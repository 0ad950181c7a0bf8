// One media sample as readers hand it out and writers take it: the coded bytes of one video frame or of a
// run of audio frames, with its timing in a time scale and its key-frame flag.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <limits>
#include <memory>

// A timestamp that is not known.
inline constexpr int64_t kXQVKNoTimestamp = std::numeric_limits<int64_t>::min();

class XQVKSampleData {
public:
    XQVKSampleData() = default;
    explicit XQVKSampleData(QByteArray bytes) : bytes_(std::move(bytes)) {}
    // Bytes someone else keeps, referred to without a copy (QByteArray::fromRawData): `keepAlive` holds them for as
    // long as this object lives. A copy of bytes() shares that memory without holding it, so whoever keeps one past
    // this object keeps keepAlive() with it.
    XQVKSampleData(QByteArray bytes, std::shared_ptr<const void> keepAlive)
        : bytes_(std::move(bytes)), keepAlive_(std::move(keepAlive)) {}

    const QByteArray& bytes() const { return bytes_; }
    void setBytes(QByteArray bytes) {
        bytes_ = std::move(bytes);
        keepAlive_.reset();
    }
    // What keeps the bytes valid when they are someone else's; null when the array owns them.
    const std::shared_ptr<const void>& keepAlive() const { return keepAlive_; }
    const uint8_t* getSamplePtr() const { return reinterpret_cast<const uint8_t*>(bytes_.constData()); }
    int64_t getSampleLength() const { return bytes_.size(); }

    // Timing in units of timeScale(); kXQVKNoTimestamp when unknown.
    int64_t pts() const { return pts_; }
    void setPts(int64_t pts) { pts_ = pts; }
    int64_t dts() const { return dts_; }
    void setDts(int64_t dts) { dts_ = dts; }
    int64_t duration() const { return duration_; }
    void setDuration(int64_t duration) { duration_ = duration; }
    int32_t timeScale() const { return timeScale_; }
    void setTimeScale(int32_t timeScale) { timeScale_ = timeScale; }

    bool isKeyFrame() const { return keyFrame_; }
    void setKeyFrame(bool keyFrame) { keyFrame_ = keyFrame; }

    // A picture that is decoded only for the pictures after it and never shown: the lead-in from a key frame
    // to the start of an edit, a trim or a seek.
    bool doNotDisplay() const { return doNotDisplay_; }
    void setDoNotDisplay(bool doNotDisplay) { doNotDisplay_ = doNotDisplay; }

    // Sound: how much of the start of this sample (in units of timeScale(), at most its duration) lies before
    // the start of its track (an edit, a trim, a seek). A decoder still takes the whole sample, since what
    // follows decodes right only after it; its output for this stretch is left out.
    int64_t trimmedAtStart() const { return trimmedAtStart_; }
    void setTrimmedAtStart(int64_t duration) { trimmedAtStart_ = duration; }
    // Sound: how much of the end of this sample (in units of timeScale(), at most what trimmedAtStart() leaves)
    // lies after the end of its piece of the track (a trim's out point). Decoded, then left out.
    int64_t trimmedAtEnd() const { return trimmedAtEnd_; }
    void setTrimmedAtEnd(int64_t duration) { trimmedAtEnd_ = duration; }

private:
    QByteArray bytes_;
    std::shared_ptr<const void> keepAlive_;
    int64_t pts_ = kXQVKNoTimestamp;
    int64_t dts_ = kXQVKNoTimestamp;
    int64_t duration_ = 0;
    int32_t timeScale_ = 0;
    bool keyFrame_ = true;
    bool doNotDisplay_ = false;
    int64_t trimmedAtStart_ = 0;
    int64_t trimmedAtEnd_ = 0;
};

using XQVKSampleDataPtr = std::shared_ptr<XQVKSampleData>;
