// Audio stream formats and channel-layout tags as the pipeline passes them. They stand for the platform's
// Core Audio structures: a stream description per format and a layout tag (layout number in the upper
// 16 bits, channel count in the lower).
#pragma once

#include <cstdint>

#include "Frameworks/XQVK/XQVKFourCC.h"

using AudioFormatID = uint32_t;
using AudioFormatFlags = uint32_t;
using AudioChannelLayoutTag = uint32_t;

struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    AudioFormatID mFormatID = 0;
    AudioFormatFlags mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;

    bool operator==(const AudioStreamBasicDescription&) const = default;
};

// Format identifiers.
inline constexpr AudioFormatID kAudioFormatLinearPCM = XQVKFourCC("lpcm");
inline constexpr AudioFormatID kAudioFormatMPEG4AAC = XQVKFourCC("aac ");
inline constexpr AudioFormatID kAudioFormatAppleLossless = XQVKFourCC("alac");
inline constexpr AudioFormatID kAudioFormatAC3 = XQVKFourCC("ac-3");
inline constexpr AudioFormatID kAudioFormatEnhancedAC3 = XQVKFourCC("ec-3");
inline constexpr AudioFormatID kAudioFormatMPEGLayer2 = XQVKFourCC(".mp2");
inline constexpr AudioFormatID kAudioFormatMPEGLayer3 = XQVKFourCC(".mp3");
inline constexpr AudioFormatID kAudioFormatFLAC = XQVKFourCC("flac");
inline constexpr AudioFormatID kAudioFormatOpus = XQVKFourCC("opus");
inline constexpr AudioFormatID kAudioFormatULaw = XQVKFourCC("ulaw");
inline constexpr AudioFormatID kAudioFormatALaw = XQVKFourCC("alaw");

// Format flags of linear PCM.
enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsAlignedHigh = 1u << 4,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    kAudioFormatFlagIsNonMixable = 1u << 6,
};

// Channel-layout tags the kit reads and writes.
enum : AudioChannelLayoutTag {
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,
    kAudioChannelLayoutTag_Mono = (100u << 16) | 1,
    kAudioChannelLayoutTag_Stereo = (101u << 16) | 2,
    kAudioChannelLayoutTag_Quadraphonic = (108u << 16) | 4,
    kAudioChannelLayoutTag_Hexagonal = (110u << 16) | 6,
    kAudioChannelLayoutTag_Octagonal = (111u << 16) | 8,
    kAudioChannelLayoutTag_MPEG_3_0_A = (113u << 16) | 3,
    kAudioChannelLayoutTag_MPEG_5_0_A = (117u << 16) | 5,
    kAudioChannelLayoutTag_MPEG_5_1_A = (121u << 16) | 6,
    kAudioChannelLayoutTag_MPEG_6_1_A = (125u << 16) | 7,
    kAudioChannelLayoutTag_MPEG_7_1_A = (126u << 16) | 8,
    kAudioChannelLayoutTag_AAC_7_0 = (143u << 16) | 7,
    kAudioChannelLayoutTag_AAC_3_0 = (150u << 16) | 3,
    kAudioChannelLayoutTag_Unknown = 0xFFFF0000u,
};

// Channel count carried by a tag (its lower 16 bits).
inline uint32_t AudioChannelLayoutTag_GetNumberOfChannels(AudioChannelLayoutTag tag) { return tag & 0xFFFFu; }
