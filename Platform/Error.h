// Error objects as the core passes them around: a domain, a code, a localized description and user info.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

namespace Platform {

inline const QString NSLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString NSLocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
inline const QString NSFilePathErrorKey = QStringLiteral("NSFilePath");

class Error {
public:
    Error(QString domain, qint64 code, QVariantMap userInfo = {})
        : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}
    Error(QString domain, qint64 code, const QString& description, QVariantMap userInfo = {})
        : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {
        userInfo_.insert(NSLocalizedDescriptionKey, description);
    }

    const QString& domain() const { return domain_; }
    qint64 code() const { return code_; }
    const QVariantMap& userInfo() const { return userInfo_; }
    // The description in the user info, else the generic text the platform gives.
    QString localizedDescription() const {
        const QString description = userInfo_.value(NSLocalizedDescriptionKey).toString();
        if (!description.isEmpty()) return description;
        return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(domain_).arg(code_);
    }

    bool operator==(const Error& other) const {
        return domain_ == other.domain_ && code_ == other.code_ && userInfo_ == other.userInfo_;
    }

private:
    QString domain_;
    qint64 code_;
    QVariantMap userInfo_;
};

// An error as a nullable, shared, immutable object.
using ErrorRef = std::shared_ptr<const Error>;

inline ErrorRef makeError(const QString& domain, qint64 code, const QString& description, QVariantMap userInfo = {}) {
    return std::make_shared<const Error>(domain, code, description, std::move(userInfo));
}

}  // namespace Platform
