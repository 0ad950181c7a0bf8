# Test executables that CTest runs as one process each, every suite in it, instead of a process per suite
# (cmake/TestProcesses.cmake). Each of their suites takes well under a second, so a process per suite spent
# most of its time starting and ending (the loader, Qt's set-up, the leak scan at exit) rather than testing:
# the 136 suites of these executables took 82 s of processor time as processes of their own, 20 s as one
# process per executable (bench/RESULTS.md, "CI time"). Executables whose suites convert media, run the
# program or start an X server stay split, so CTest spreads their long suites over the cores.
# Such an executable is listed as "<Executable>"; one suite of it still runs with --gtest_filter=<Suite>.*.
set(VELLORIN_ONE_PROCESS_TESTS
    ApplicationDelegateTests
    ClipDiscoveryTests
    MediaProcessorTests
    MetadataKitTests
    PellixKitCoreTests
    PlatformTests
    TLVComponentsTests
    TLVSettingsComponentsTests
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
)
