# Sources that compile as units of their own in a unity build, each for the reason given (paths from the top of
# the repository). Kept here rather than in the folders' CMakeLists.txt, so the module lists stay as they were;
# the main build (cmake/BuildSpeed.cmake) and the fuzz targets (tests/fuzz) both read it.
set(VELLORIN_UNITY_EXCLUDED
    # Each defines in an unnamed namespace a name that another source of its target defines too.
    Frameworks/XQVK/XQMetadataLookupHelper.cpp            # same(), as XQMetadata.cpp
    Frameworks/XQVKTranscode/XQVKTranscodeClient.cpp      # colorOr(), as XQVKMovieThumbnailGenerator.cpp
    Vano/Pipeline/XQVanoBatchNameUtilities.cpp            # problem(), as XQVanoBatchBuilder.cpp
    Vano/Presets/XQVanoBatchPresetList.cpp                # kPresetExtension, as XQVanoBatchPreset.cpp
    Vellorin_Server/JSONMetadataCoderWrapper.cpp          # kErrorDomain, as JSONClipPreparseCoderWrapper.cpp
    tests/PellixKit/ClipDiscovery/MXFParserTests.cpp      # sorted(), as FileNameParserTests.cpp
    tests/Vano/Pipeline/FileConverterTests.cpp            # proresClip() and convert(), as other tests of the core
)
