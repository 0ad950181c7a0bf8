/*
 * Keeps the pane's texts and flags in memory beside the preferences store and turns each into the
 * stored form. The constructor loads the four settings; after that, each of their setters updates
 * its member, emits its signal and then writes to the store. The job count and audio depth are
 * texts here but integers in the store, with strictInteger doing the reading. The restart flag
 * compares the chosen count with the one loaded at construction, so it needs no state of its own.
 */
#include "Vellorin_Server/GeneralPreferencesModel.h"

#include <string_view>

#include "Platform/NumberParser.h"
#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"

namespace Vellorin_Server {
namespace {

const QString kAutomatic = QStringLiteral("Automatic");
const QString kBit = QStringLiteral("bit");

// The whole text as a base-10 integer; nothing for any other text (a character beyond Latin-1 becomes "?").
std::optional<qint64> strictInteger(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return Platform::readInteger(std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace

GeneralPreferencesModel::GeneralPreferencesModel(std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store,
                                                 TLVSystemServicesInjection::SystemWorkspace* workspace,
                                                 QObject* parent)
    : QObject(parent),
      store_(store ? std::move(store) : std::make_shared<TLVSystemServicesInjection::PreferencesStore>()),
      workspace_(workspace),
      parallelJobCountOptions_{kAutomatic, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"),
                               QStringLiteral("8")},
      audioBitDepthOptions_{QStringLiteral("24bit"), QStringLiteral("16bit")} {
    // This stays as loaded for the life of the object, because needsRestart measures later choices
    // against it. A stored 0 is shown as "Automatic", and jobCountFromString turns that text back
    // into 0.
    savedParallelJobCount_ = store_->integerForKey(maxThreadCountKey);
    parallelJobCount_ = savedParallelJobCount_ == 0 ? kAutomatic : QString::number(savedParallelJobCount_);
    const qint64 bits = store_->integerForKey(audioBitDepthKey);
    audioBitDepth_ = bits == 0 ? QStringLiteral("24bit") : QString::number(bits) + kBit;
    writeALEFiles_ = store_->boolForKey(writeALEFilesKey);
    disableHardwareAcceleration_ = store_->boolForKey(disableHardwareCodecKey);
}

qint64 GeneralPreferencesModel::jobCountFromString(const QString& text) { return strictInteger(text).value_or(0); }

// needsRestart is taken before and after the change, so its signal goes out only when the answer
// flips. With 4 loaded, choosing "8" emits it, going on to "2" does not, and returning to "4"
// does. A slot that runs during these signals still finds the old count in the store.
void GeneralPreferencesModel::setParallelJobCount(const QString& value) {
    const bool restartWas = needsRestart();
    parallelJobCount_ = value;
    emit parallelJobCountChanged();
    if (needsRestart() != restartWas) emit needsRestartChanged();
    store_->set(jobCountFromString(value), maxThreadCountKey);
}

void GeneralPreferencesModel::setAudioBitDepth(const QString& value) {
    audioBitDepth_ = value;
    emit audioBitDepthChanged();
    // A text that is no number once "bit" is gone leaves the stored depth as it is.
    if (const std::optional<qint64> bits = strictInteger(QString(value).remove(kBit)))
        store_->set(*bits, audioBitDepthKey);
}

void GeneralPreferencesModel::setAudioBitDepthOptions(QStringList options) {
    audioBitDepthOptions_ = std::move(options);
    emit audioBitDepthOptionsChanged();
}

void GeneralPreferencesModel::setWriteALEFiles(bool value) {
    writeALEFiles_ = value;
    emit writeALEFilesChanged();
    store_->set(value, writeALEFilesKey);
}

void GeneralPreferencesModel::setDisableHardwareAcceleration(bool value) {
    disableHardwareAcceleration_ = value;
    emit disableHardwareAccelerationChanged();
    store_->set(value, disableHardwareCodecKey);
}

// The numbers are compared, not the texts, so "Automatic" and "0" count as the same choice.
bool GeneralPreferencesModel::needsRestart() const {
    return savedParallelJobCount_ != jobCountFromString(parallelJobCount_);
}

std::optional<QUrl> GeneralPreferencesModel::supportURL() const {
    return TLVSystemServicesInjection::documentationPage(QStringLiteral("/app/vellorin/docs/general"));
}

void GeneralPreferencesModel::openSupportURL() const {
    TLVSystemServicesInjection::openDocumentationPage(QStringLiteral("/app/vellorin/docs/general"), workspace_);
}

}  // namespace Vellorin_Server
