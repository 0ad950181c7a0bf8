# How long the long tests take, in seconds on a machine of two cores (bench/ci_time.sh), given to CTest as each
# test's COST: with several jobs CTest starts the costliest first. CTest learns the times itself, but keeps them in
# the build folder, and a fresh clone (CI) has none: the tests then started in the order they are defined, and the
# graphical journey, defined last, ran alone for almost a minute after everything else had ended. Rough figures
# are enough; a test missing here costs nothing and starts after these.
set(VELLORIN_TEST_COSTS
    GraphicalProgramXvfbTests.GraphicalProgram 100
    GuiAcceptance 100
    VanoPipelineTests.AudioConversion 62
    CommandLineTests.CommandLineMode 56
    CommandLineReliabilityTests.UnusualSources 50
    CommandLineReliabilityTests.Cases/Safety 40
    CommandLineReliabilityTests.SoundInPlace 38
    VanoPipelineTests.FileConverter 37
    VanoPipelineTests.ConverterControl 28
    VanoClipDropXvfbTests.MainWindowOnDisplay 25
    VanoWindowPipelineTests.TrimmedConversion 24
    VanoWindowPipelineTests.WindowPipeline 22
    OPAtomWriterTests.Fixtures/Conversion 21
    TLVComponentsXvfbTests.ComponentsOnDisplay 20
    ProgramEntryTests.ProgramEntry 19
    PellixKitMediaTests.ImagesAgainstFFmpeg 19
    VanoPipelineConversionTests.ConversionCorrectness 16
    CommandLineOutputsTests.CommandLineOutputsProgram 16
    CommandLineTests.CommandLineScaling 14
    CommandLineReliabilityTests.Fixtures/CorruptMedia 13
    VanoSettingsTests.OverlayConversion 13
    CommandLineOutputsTests.CommandLineThumbnails 12
    XQVKTests.MovieWriter 11
    XQVKTranscodeTests.EncoderChoice 11
    OPAtomWriterTests 11
    VanoProgressListXvfbTests.ProgressListOnDisplay 10
    LayeringCheckTests 10)

# vellorin_test_cost(<test> <variable>): the test's cost from the table, or 0.
function(vellorin_test_cost test out)
    list(FIND VELLORIN_TEST_COSTS "${test}" index)
    set(cost 0)
    if(index GREATER_EQUAL 0)
        math(EXPR index "${index} + 1")
        list(GET VELLORIN_TEST_COSTS ${index} cost)
    endif()
    set(${out} ${cost} PARENT_SCOPE)
endfunction()

# vellorin_set_test_costs(<test>...): sets COST on those of the tests (of the current folder) the table names.
function(vellorin_set_test_costs)
    foreach(test IN LISTS ARGN)
        vellorin_test_cost("${test}" cost)
        if(cost)
            set_tests_properties("${test}" PROPERTIES COST ${cost})
        endif()
    endforeach()
endfunction()
