# Test executables whose quick suites CTest runs together in one process instead of a process per suite
# (cmake/TestProcesses.cmake). A quick suite took well under a second, most of it starting and ending (the
# loader, Qt's set-up, the leak scan at exit) rather than testing: 136 suites of the first eighteen
# executables below took 82 s of processor time as processes of their own, 20 s as one process per executable
# (bench/RESULTS.md, "CI time"). The long suites of an executable, named in VELLORIN_SEPARATE_SUITES_<Executable>,
# keep a process each, listed as "<Executable>.<Suite>", so CTest still spreads them over the cores. Executables
# whose suites are mostly long (conversions, runs of the program, an X server) stay split by suite.
# The quick suites are listed as "<Executable>"; one of them still runs by hand with --gtest_filter=<Suite>.*.
set(VELLORIN_ONE_PROCESS_TESTS
    ApplicationDelegateTests
    ClipDiscoveryTests
    MediaProcessorTests
    MetadataKitTests
    OrbicastSourceTests
    PellixKitCoreTests
    PellixKitMediaTests
    PlatformTests
    TLVComponentsTests
    TLVDesignSystemTests
    TLVSettingsComponentsTests
    TLVSharedExtensionsTests
    TLVSharedModelsTests
    TLVSystemServicesInjectionTests
    VanoLookCoreTests
    VanoLookTests
    VanoMainWindowTests
    VanoPresetsTests
    VanoSettingsCoreTests
    VanoSettingsTests
    VanoStyleTests
    VellorinServerMetadataALETests
    # Mostly quick suites beside a few long ones.
    OPAtomWriterTests
    VanoMainWindowCoreTests
    VanoPipelineTests
    XQVKTests
    XQVKTranscodeTests
    ZEVEventScriptingTests
    ZEVEventScriptingUITests
    PreferencePanesTests
)
# Suites of several seconds (conversions, real media, the window's life with its timers).
# The registry's first use wants a process in which nothing has used it yet; real media runs ffmpeg; the wrappers
# visit every pixel of full-HD frames; images are compared with ffmpeg's conversions of the same frames.
set(VELLORIN_SEPARATE_SUITES_PellixKitMediaTests FourCCItemsFirstUse FourCCItemsRealMedia SampleWrappers
    SampleWrappersRealMedia ImagesAgainstFFmpeg ImageFilesAgainstFFmpeg MovieReaderAgainstFFmpeg
    MovieWriterAgainstFFmpeg ThumbnailsAgainstFFmpeg FileConverterAgainstFFmpeg)
set(VELLORIN_SEPARATE_SUITES_OPAtomWriterTests Fixtures/Conversion)
set(VELLORIN_SEPARATE_SUITES_VanoMainWindowCoreTests ClipLoading WindowLife)
set(VELLORIN_SEPARATE_SUITES_VanoMainWindowTests PreviewWindowWidgets)
set(VELLORIN_SEPARATE_SUITES_VanoSettingsTests OverlayConversion)
set(VELLORIN_SEPARATE_SUITES_VanoPipelineTests AudioConversion ConverterControl FileConverter VideoChannel)
set(VELLORIN_SEPARATE_SUITES_XQVKTests AudioConverter Containers/Remux MovieReader MovieWriter)
set(VELLORIN_SEPARATE_SUITES_XQVKTranscodeTests AllCodes/EncoderMatrix Decoder EncoderChoice Thumbnails
    TranscodeClient)
set(VELLORIN_SEPARATE_SUITES_ZEVEventScriptingTests EventLogTest ScriptEventHandlerTest ScriptTypeTest)
