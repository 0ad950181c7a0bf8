// The command-line batch mode: converts, describes or thumbnails the sources named on the command line without
// a window, reports on standard output in status lines ("STATUS:", "ERROR:", "WARNING:" and a JSON object) and
// ends with the run's exit status.
//
// Order of work: set-up (defaults, crash reports, Tallyport), thumbnails, then the clips are read, the metadata
// output is written, the converters run one at a time, the ALE file is written after the last one, and
// Tallyport gets at most 5 seconds to finish. The worker runs on a global queue; converter callbacks, the
// pre-flight and Tallyport run on the main thread.
#pragma once

#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Frameworks/CrashReporter/CrashReporter.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/Dispatch.h"
#include "Vano/Application/ProgramOptions.h"
#include "Vano/Application/VellorinTallyportController.h"
#include "Vano/Pipeline/XQVanoBatchProgressTotals.h"
#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"

class XQVanoCommandLine : public XQVanoConverterDelegate, public std::enable_shared_from_this<XQVanoCommandLine> {
public:
    using FileConverters = std::vector<XQVanoFileConverterPtr>;

    // Reads runTallyport from the user default "GLMDefaultsTallyportNotifications".
    XQVanoCommandLine();
    ~XQVanoCommandLine() override;

    // The inputs, as the program's entry hands them over.
    void setInputs(const Vano::CommandLineInputs& inputs);
    const Vano::CommandLineInputs& inputs() const { return inputs_; }
    bool runTallyport() const { return runTallyport_; }
    void setRunTallyport(bool run) { runTallyport_ = run; }

    // Starts the worker on a global queue and returns. When the work is done the application loop is asked to
    // exit with exitStatus().
    void applicationDidFinishLaunching();
    // Flushes standard output.
    void applicationWillTerminate();

    // 0 when everything asked for succeeded; 1 when the preset cannot be found; 3 when a source gave no clip,
    // a clip could not be read, failed or was cancelled, the pre-flight stopped the batch, or an output file could not
    // be written.
    Vano::ExitStatus exitStatus() const { return exitStatus_.load(); }

    // Registers the command line's defaults and starts crash reporting.
    void doAppSetup();
    // The crash client's hook in this mode: drops every report when the user default "disableCrashReporting"
    // is on, else lets the report go.
    static std::optional<CrashReporter::Event> commandLineBeforeSend(const CrashReporter::Event& event);
    // Then the crash notice on standard output, once the report was sent or kept: it says which, and where a
    // report not sent is kept.
    static void commandLineReportHandled(const CrashReporter::Event& event, bool sent, const QString& keptPath);
    void setupTallyport();
    // The run's batch settings from the preset; null when the named preset cannot be found (the run then
    // ends with status 1).
    XQVanoBatchSettingsPtr buildBatchSettings();
    // Reads the clips, writes the metadata output and starts the batch.
    void startConversion();
    // A clip opened with the kit's reader: its duration, sizes, rate, metadata and track descriptions, marked
    // loaded. Null, with the reader's error when it gave one, for a clip that cannot be read or has no tracks.
    static XQVanoSourceClipItemPtr loadSourceClip(const XQVKClipItemPtr& clipItem, Platform::ErrorRef* error);
    // Starts the next converter, or finishes the batch.
    void popNextClip();
    // The user's interrupt (SIGINT or SIGTERM): no further clip starts, the running converter is cancelled and
    // keeps what it wrote under the partial name, and the run ends with status 3. Main thread.
    void cancelBatch();
    // Leaves workInflight once in the life of the object; later calls do nothing.
    void leaveGroup();

    void fileConverterSetProgressValue(XQVanoFileConverter* converter, float value) override;
    void fileConverterFinishedWriting(XQVanoFileConverter* converter) override;

    // The outputs besides the converted files (XQVanoCommandLineOutputs.cpp). Each reports its own lines;
    // the writers answer false when the file could not be written, and the run's status becomes 3.
    // Thumbnails of every clip under the sources; returns when each clip's thumbnails are handled.
    void startThumbGeneration();
    // The metadata output: clip-metadata JSON for a ".json" target, else the XML document.
    bool writeXMLforConvertersToFile(const FileConverters& converters, const QUrl& target);
    // The ALE file for aleOutputURL, when set and there are converters.
    bool writeALEFilesForConverters(const FileConverters& converters);
    static QVariantList audioTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader);
    static QVariantList videoTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader);
    static QString formatStringForClipItem(const XQVKClipItemPtr& clip);

    // Working state, for the outputs and the tests.
    Platform::DispatchGroup& workInflight() { return workInflight_; }
    quint64 totalDuration() const { return totals_.totalDuration(); }
    double progress() const { return progress_; }
    // Marks the run as failed: its exit status becomes 3 unless the preset was not found.
    void noteFailure();

    // The text "progress" shows for a fraction: six decimals, and never "nan" or "inf".
    static QString progressText(double progress);
    // A clip's duration in whole seconds' arithmetic: the seconds of its movie duration, 0 when not numeric.
    static double durationSeconds(const XQVanoSourceClipItemPtr& clip) {
        return XQVanoBatchProgressTotals::durationSeconds(clip);
    }

private:
    void runWorker();
    static VellorinTallyportController::ProgressItems progressItems(const FileConverters& converters);
    // The batch fraction done with the converter at that fraction of its clip.
    void updateProgress(XQVanoFileConverter* converter, double fraction);
    void printProgressLine(XQVanoFileConverter* converter);
    void finish();
    // Refuses, each with its "ERROR:" line, a metadata or ALE file that would write over an output of the
    // converters or over each other. Whether the metadata file may be written.
    bool checkOutputTargets(const FileConverters& converters);
    // One "ERROR:" line for each source in which discovery found no clip.
    void reportSourcesWithoutClips(const std::vector<QUrl>& sourcesWithClips);
    // One "ERROR:" line for each source whose clips were all found and then left out without a line of
    // their own (sound files only): the user would otherwise hear nothing of it.
    void reportSourcesWithNothingToConvert(const std::vector<XQVKClipItemPtr>& found,
                                           const std::vector<XQVKClipItemPtr>& named,
                                           const std::vector<XQVanoSourceClipItemPtr>& remaining);

    Vano::CommandLineInputs inputs_;
    bool runTallyport_ = false;
    std::atomic<Vano::ExitStatus> exitStatus_{Vano::ExitStatus::success};

    std::shared_ptr<VellorinTallyportController> vellorinTallyportController_;
    QUuid transferID_;
    Platform::DispatchGroup workInflight_;
    Platform::DispatchOnceFlag leaveOnce_;

    // On the main thread once the batch runs.
    std::vector<XQVanoFileConverterPtr> enqueuedConverters_;
    FileConverters allConverters_;
    XQVanoBatchProgressTotals totals_;
    // Set on the main thread; read there and, once the work is done, by the worker.
    std::atomic<bool> batchCancelled_{false};
    // A line has told that the batch was cancelled (main thread; read by the worker once the work is done).
    std::atomic<bool> cancelReported_{false};
    // The ALE file was refused before the batch started.
    bool aleRefused_ = false;
    double progress_ = 0;
    double progressShown_ = 0;
    qint64 lastLogTime_ = 0;
};

using XQVanoCommandLinePtr = std::shared_ptr<XQVanoCommandLine>;
