/*
 * Composes the full error text inside the base-class initialiser, because std::runtime_error takes
 * its message only at construction.
 */
#include "PellixKit/Metadata/DecodingError.h"

namespace PellixKit {

DecodingError::DecodingError(Kind kind, const QString& path, const QString& detail)
    : std::runtime_error([&] {
          // Indexed by Kind, so the order here must match the enum's.
          static const char* const names[] = {"keyNotFound", "typeMismatch", "dataCorrupted"};
          const QString at = path.isEmpty() ? QStringLiteral("the top level") : QStringLiteral("\"%1\"").arg(path);
          return QStringLiteral("%1 at %2: %3").arg(QLatin1String(names[kind]), at, detail).toStdString();
      }()),
      kind_(kind),
      path_(path) {}

}  // namespace PellixKit
