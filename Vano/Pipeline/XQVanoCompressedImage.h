// A picture kept compressed, for pictures many of which are held and few shown at a time (a clip's thumbnail in
// a list of thousands): JPEG for an opaque picture, PNG for one with transparency. A 160 x 90 thumbnail takes a
// few kilobytes instead of 57. Compressing and decoding cost a fraction of a millisecond at that size, on any
// thread; a value is immutable and shared cheaply.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class XQVanoCompressedImage {
public:
    // The quality of the JPEG form: differences under a code value or two on flat colour.
    static constexpr int jpegQuality = 90;

    XQVanoCompressedImage() = default;
    // A null picture, or one that cannot be written, gives a null value.
    static XQVanoCompressedImage compress(const QImage& image);

    bool isNull() const { return bytes_.isEmpty(); }
    QSize size() const { return size_; }
    // The bytes it takes.
    qsizetype byteCount() const { return bytes_.size(); }
    // A new picture each call; null for a null value.
    QImage decoded() const;

    bool operator==(const XQVanoCompressedImage& other) const { return bytes_ == other.bytes_; }

private:
    QByteArray bytes_;
    QSize size_;
};
