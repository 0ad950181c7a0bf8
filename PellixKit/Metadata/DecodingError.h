// The error a JSON reader of the kit throws: a required member missing, a member of the wrong type, or a
// value that fits none of the accepted forms.
#pragma once

#include <QString>
#include <stdexcept>

namespace PellixKit {

// The text names the member's path ("videoTracks[0].frameRate.value").
class DecodingError : public std::runtime_error {
public:
    enum Kind { keyNotFound, typeMismatch, dataCorrupted };

    DecodingError(Kind kind, const QString& path, const QString& detail);

    Kind kind() const { return kind_; }
    const QString& codingPath() const { return path_; }
    QString description() const { return QString::fromUtf8(what()); }

private:
    Kind kind_;
    QString path_;
};

}  // namespace PellixKit
