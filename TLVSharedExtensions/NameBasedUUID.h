// Stable identifiers derived from a name: the same namespace and name give the same UUID on every machine.
#pragma once

#include <QString>
#include <QUuid>

namespace TLVSharedExtensions {

struct UUID {
    // The name-based UUID of RFC 4122 (version 5, SHA-1) of the namespace and the name's UTF-8 bytes, taken
    // as they are: a name written precomposed and the same name decomposed give different UUIDs. For
    // identifiers only, not for anything secret.
    static QUuid v5(const QUuid& nameSpace, const QString& name) {
        return QUuid::createUuidV5(nameSpace, name.toUtf8());
    }
};

}  // namespace TLVSharedExtensions
