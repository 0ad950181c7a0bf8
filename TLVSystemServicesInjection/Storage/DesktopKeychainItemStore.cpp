// Generic-password items in the desktop's secret service through QtKeychain. The secret service keeps one
// secret per service and account and no label of ours, so the label travels inside the stored bytes.
#include <qt6keychain/keychain.h>

#include <QDataStream>
#include <QEventLoop>
#include <QIODevice>

#include "TLVSystemServicesInjection/Storage/Keychain.h"

namespace TLVSystemServicesInjection {
namespace {

constexpr quint32 kRecordMagic = 0x564b4931;  // marks bytes written by this store

QByteArray encodeRecord(const KeychainRecord& record) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // decodeRecord() reads these four fields in the same order, so both must change together. The
    // flag tells a missing label from an empty one, since both write an empty string.
    stream << kRecordMagic << bool(record.label) << record.label.value_or(QString()) << record.data;
    return bytes;
}

// Bytes another program stored are taken whole as the secret, without a label.
KeychainRecord decodeRecord(const QByteArray& bytes) {
    QDataStream stream(bytes);
    quint32 magic = 0;
    bool hasLabel = false;
    QString label;
    QByteArray data;
    stream >> magic >> hasLabel >> label >> data;
    // All three checks must pass. A three-byte secret such as "abc" is too short for the marker,
    // fails the read and comes back whole; so does a record followed by extra bytes.
    if (magic != kRecordMagic || stream.status() != QDataStream::Ok || !stream.atEnd()) return {bytes, std::nullopt};
    return {data, hasLabel ? std::optional<QString>(label) : std::nullopt};
}

KeychainStatus statusOf(const QKeychain::Job& job) {
    switch (job.error()) {
        case QKeychain::NoError:
            return errSecSuccess;
        case QKeychain::EntryNotFound:
            return errSecItemNotFound;
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
            return errSecAuthFailed;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            return errSecNotAvailable;
        // Job errors not named above are reported as a general input/output failure.
        default:
            return errSecIO;
    }
}

// Runs a job to its end on the calling thread.
KeychainStatus run(QKeychain::Job& job, const QString& account) {
    // The callers keep the job on the stack and read its result after this function returns, so it
    // must not delete itself when finished.
    job.setAutoDelete(false);
    job.setKey(account);
    QEventLoop loop;
    // Connected before the start so that the finish signal cannot pass unheard. While the loop
    // waits, it also delivers this thread's other events, so unrelated handlers may run before the
    // call returns.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return statusOf(job);
}

// Changing operations read the entry first and then run a second job, so that a duplicate or
// missing item is reported by its own status. Each job is run to its end before the next begins.
class DesktopKeychainItemStore : public KeychainItemStore {
public:
    KeychainStatus add(const QString& service, const QString& account, const KeychainRecord& record) override {
        KeychainRecord existing;
        const KeychainStatus found = copyMatching(service, account, existing);
        if (found == errSecSuccess) return errSecDuplicateItem;
        // Only a definite "not found" allows the write; after a denied or failed read it is
        // unknown whether an item exists, so that status is passed on.
        if (found != errSecItemNotFound) return found;
        return write(service, account, record);
    }

    KeychainStatus updateData(const QString& service, const QString& account, const QByteArray& data) override {
        KeychainRecord existing;
        const KeychainStatus found = copyMatching(service, account, existing);
        if (found != errSecSuccess) return found;
        // The label shares the stored bytes with the secret, so the whole record is written again
        // with the label just read. An entry stored by another program takes on the record form
        // here.
        existing.data = data;
        return write(service, account, existing);
    }

    KeychainStatus copyMatching(const QString& service, const QString& account, KeychainRecord& found) override {
        QKeychain::ReadPasswordJob job(service);
        const KeychainStatus status = run(job, account);
        // On failure the caller's record is left untouched.
        if (status == errSecSuccess) found = decodeRecord(job.binaryData());
        return status;
    }

    KeychainStatus remove(const QString& service, const QString& account) override {
        KeychainRecord existing;
        const KeychainStatus found = copyMatching(service, account, existing);
        if (found != errSecSuccess) return found;
        QKeychain::DeletePasswordJob job(service);
        return run(job, account);
    }

private:
    // A write job replaces what the account already holds, which is why add() looks for a
    // duplicate before coming here.
    static KeychainStatus write(const QString& service, const QString& account, const KeychainRecord& record) {
        QKeychain::WritePasswordJob job(service);
        job.setBinaryData(encodeRecord(record));
        return run(job, account);
    }
};

}  // namespace

std::shared_ptr<KeychainItemStore> desktopKeychainItemStore() { return std::make_shared<DesktopKeychainItemStore>(); }

}  // namespace TLVSystemServicesInjection
