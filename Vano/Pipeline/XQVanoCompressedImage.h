// A picture kept compressed, for pictures many of which are held and few shown at a time (a clip's thumbnail in
// a list of thousands). PNG, so that the picture decodes to exactly the pixels it was made of: a 160 x 90
// thumbnail of a test pattern takes 2 KB instead of 57, one of a natural scene some 20. Compressing and decoding
// cost a fraction of a millisecond at that size, on any thread; a value is immutable and shared cheaply.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class XQVanoCompressedImage {
public:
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
