// The General preferences pane's model: how many files convert at once, the bit depth of uncompressed audio,
// whether a batch writes an ALE file, and whether hardware codecs may be used, in the form the pane shows them.
// It reads the user's preferences once, when made, and writes each change at once, an unchanged value too.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "TLVSystemServicesInjection/Storage/PreferencesStore.h"

namespace TLVSystemServicesInjection {
class SystemWorkspace;
}

namespace Vellorin_Server {

inline const QString generalPreferencesIdentifier = QStringLiteral("GeneralPreferences");
inline const QString generalPreferencesToolbarLabel = QStringLiteral("General");

class GeneralPreferencesModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString parallelJobCount READ parallelJobCount WRITE setParallelJobCount NOTIFY parallelJobCountChanged)
    Q_PROPERTY(QString audioBitDepth READ audioBitDepth WRITE setAudioBitDepth NOTIFY audioBitDepthChanged)
    Q_PROPERTY(bool writeALEFiles READ writeALEFiles WRITE setWriteALEFiles NOTIFY writeALEFilesChanged)
    Q_PROPERTY(bool disableHardwareAcceleration READ disableHardwareAcceleration WRITE setDisableHardwareAcceleration
                   NOTIFY disableHardwareAccelerationChanged)
    Q_PROPERTY(bool needsRestart READ needsRestart NOTIFY needsRestartChanged)

public:
    static inline const QString maxThreadCountKey = QStringLiteral("maxThreadCount");
    static inline const QString audioBitDepthKey = QStringLiteral("audioBitDepth");
    static inline const QString writeALEFilesKey = QStringLiteral("writeALEFiles");
    static inline const QString disableHardwareCodecKey = QStringLiteral("disableHardwareCodec");

    // Without a workspace, pages open in the user's default browser.
    explicit GeneralPreferencesModel(std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store = nullptr,
                                     TLVSystemServicesInjection::SystemWorkspace* workspace = nullptr,
                                     QObject* parent = nullptr);

    const std::shared_ptr<TLVSystemServicesInjection::PreferencesStore>& store() const { return store_; }

    // "Automatic" or a count.
    const QString& parallelJobCount() const { return parallelJobCount_; }
    void setParallelJobCount(const QString& value);
    const QStringList& parallelJobCountOptions() const { return parallelJobCountOptions_; }
    void setParallelJobCountOptions(QStringList options) { parallelJobCountOptions_ = std::move(options); }
    // "24bit" or "16bit".
    const QString& audioBitDepth() const { return audioBitDepth_; }
    void setAudioBitDepth(const QString& value);
    const QStringList& audioBitDepthOptions() const { return audioBitDepthOptions_; }
    void setAudioBitDepthOptions(QStringList options);
    bool writeALEFiles() const { return writeALEFiles_; }
    void setWriteALEFiles(bool value);
    // The stored sense: true means hardware codecs are not to be used.
    bool disableHardwareAcceleration() const { return disableHardwareAcceleration_; }
    void setDisableHardwareAcceleration(bool value);

    // The chosen job count differs from the one the process started with, which it keeps until the next launch.
    bool needsRestart() const;
    // The General page of the documentation web site; none when the build names none.
    std::optional<QUrl> supportURL() const;
    // Opens it (nothing without one).
    void openSupportURL() const;

    // The whole text as a base-10 integer with at most one sign; 0 for anything else, "Automatic" and an
    // overflow included.
    static qint64 jobCountFromString(const QString& text);

signals:
    void parallelJobCountChanged();
    void audioBitDepthChanged();
    void audioBitDepthOptionsChanged();
    void writeALEFilesChanged();
    void disableHardwareAccelerationChanged();
    void needsRestartChanged();

private:
    std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store_;
    TLVSystemServicesInjection::SystemWorkspace* workspace_;
    QString parallelJobCount_;
    QStringList parallelJobCountOptions_;
    QString audioBitDepth_;
    QStringList audioBitDepthOptions_;
    bool writeALEFiles_ = false;
    bool disableHardwareAcceleration_ = false;
    qint64 savedParallelJobCount_ = 0;
};

}  // namespace Vellorin_Server
