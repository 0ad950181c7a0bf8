/*
 * Round-trips a picture through an in-memory PNG, with empty bytes standing for null.
 */
#include "Vano/Pipeline/XQVanoCompressedImage.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

XQVanoCompressedImage XQVanoCompressedImage::compress(const QImage& image) {
    XQVanoCompressedImage compressed;
    if (image.isNull()) return compressed;
    QBuffer buffer(&compressed.bytes_);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A fresh value drops any bytes a failed write left behind.
    if (!writer.write(image)) return {};
    compressed.size_ = image.size();
    return compressed;
}

QImage XQVanoCompressedImage::decoded() const {
    if (bytes_.isEmpty()) return {};
    QBuffer buffer;
    // QBuffer ignores setData while open, so this comes first.
    buffer.setData(bytes_);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}
