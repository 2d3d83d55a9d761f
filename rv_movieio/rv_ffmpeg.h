// The FFmpeg libraries (libavutil, libavcodec, libavformat, libswscale, libswresample), loaded on
// their first use (rv_base/rv_lazylibrary.h): with their codecs they are most of what the dynamic
// loader would otherwise map and relocate before a command-line render that writes no movie.
//
// Include this header instead of FFmpeg's own: it includes them and then renames every FFmpeg
// function the program calls to the loaded table's entry, so callers keep FFmpeg's names. A new
// FFmpeg function goes into RVI_FFMPEG_FUNCTIONS and gets its #define below.
#pragma once

#include "rv_base/rv_lazylibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/tx.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// One entry to a line; clang-format would run them together.
// clang-format off
#define RVI_FFMPEG_FUNCTIONS(X)        \
    X(av_channel_layout_copy)          \
    X(av_channel_layout_default)       \
    X(av_channel_layout_uninit)        \
    X(av_d2q)                          \
    X(av_dict_free)                    \
    X(av_dict_set)                     \
    X(av_dict_set_int)                 \
    X(av_find_best_stream)             \
    X(av_find_input_format)            \
    X(av_frame_alloc)                  \
    X(av_frame_free)                   \
    X(av_frame_get_buffer)             \
    X(av_frame_make_writable)          \
    X(av_frame_move_ref)               \
    X(av_frame_unref)                  \
    X(av_guess_format)                 \
    X(av_guess_frame_rate)             \
    X(av_interleaved_write_frame)      \
    X(av_log_set_level)                \
    X(av_new_packet)                   \
    X(av_opt_set)                      \
    X(av_opt_set_double)               \
    X(av_opt_set_int)                  \
    X(av_tx_init)                      \
    X(av_tx_uninit)                    \
    X(av_packet_alloc)                 \
    X(av_packet_free)                  \
    X(av_packet_rescale_ts)            \
    X(av_packet_unref)                 \
    X(av_read_frame)                   \
    X( av_seek_frame)                  \
    X(av_write_trailer)                \
    X(avcodec_alloc_context3)          \
    X(avcodec_find_decoder)            \
    X(avcodec_find_encoder)            \
    X(avcodec_find_encoder_by_name)    \
    X(avcodec_flush_buffers)           \
    X(avcodec_free_context)            \
    X(avcodec_open2)                   \
    X(avcodec_parameters_copy)         \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context)   \
    X(avcodec_receive_frame)           \
    X(avcodec_receive_packet)          \
    X(avcodec_send_frame)              \
    X(avcodec_send_packet)             \
    X(avformat_alloc_output_context2)  \
    X(avformat_close_input)            \
    X(avformat_find_stream_info)       \
    X(avformat_free_context)           \
    X(avformat_new_stream)             \
    X(avformat_open_input)             \
    X(avformat_write_header)           \
    X(avio_closep)                     \
    X(avio_flush)                      \
    X(avio_open)                       \
    X(swr_alloc_set_opts2)             \
    X(swr_convert)                     \
    X(swr_free)                        \
    X(swr_get_out_samples)             \
    X(swr_init)                        \
    X(sws_freeContext)                 \
    X(sws_getCachedContext)            \
    X(sws_getContext)                  \
    X(sws_scale)
// clang-format on

// Every function of the list, by FFmpeg's own name and type.
struct RVi_FFmpeg {
    // Expanded before the #defines below exist, so the members get FFmpeg's plain names; a #define
    // moved above this struct would rewrite them.
    RVI_FFMPEG_FUNCTIONS(RV_LAZY_TABLE_ENTRY)
};

// The table, the libraries loaded by the first call from any thread (their log level then set to
// errors only, so that their notes never reach the command line's output).
const RVi_FFmpeg& RVi_FFmpegLibraries();

#ifndef RVI_FFMPEG_TABLE_ITSELF
// These are object-like macros, so a name also works where a function is passed as a value. The
// name after the dot is not expanded again, because the preprocessor never re-expands a macro
// inside its own result: av_d2q(a, b) becomes RVi_FFmpegLibraries().av_d2q(a, b). A member or
// variable that shares one of these names is rewritten too in a file that includes this header.
#define av_channel_layout_copy RVi_FFmpegLibraries().av_channel_layout_copy
#define av_channel_layout_default RVi_FFmpegLibraries().av_channel_layout_default
#define av_channel_layout_uninit RVi_FFmpegLibraries().av_channel_layout_uninit
// The result is a nearby fraction within the caller's limit, so a rate passed through it may not
// come back exactly.
#define av_d2q RVi_FFmpegLibraries().av_d2q
#define av_dict_free RVi_FFmpegLibraries().av_dict_free
// Takes the address of the dictionary pointer because the first entry allocates the dictionary:
// start from a null pointer and release it with av_dict_free.
#define av_dict_set RVi_FFmpegLibraries().av_dict_set
#define av_dict_set_int RVi_FFmpegLibraries().av_dict_set_int
// Stream 0 is a valid answer; only a negative one means that nothing was found.
#define av_find_best_stream RVi_FFmpegLibraries().av_find_best_stream
#define av_find_input_format RVi_FFmpegLibraries().av_find_input_format
#define av_frame_alloc RVi_FFmpegLibraries().av_frame_alloc
#define av_frame_free RVi_FFmpegLibraries().av_frame_free
// The frame's format and its size, or its sample count and channel layout, must be set before this
// call, which works out the buffers from them.
#define av_frame_get_buffer RVi_FFmpegLibraries().av_frame_get_buffer
// An encoder may still hold a reference to the last frame sent, so a frame that is reused needs
// this before new pixels go in; it copies the data only when the buffer is shared.
#define av_frame_make_writable RVi_FFmpegLibraries().av_frame_make_writable
// The source is left blank, and the target must hold nothing beforehand or its old buffers leak.
#define av_frame_move_ref RVi_FFmpegLibraries().av_frame_move_ref
#define av_frame_unref RVi_FFmpegLibraries().av_frame_unref
// Null when the muxer is absent; Probe in rv_movieio.cpp uses this as its test for writing and
// av_find_input_format as its test for reading.
#define av_guess_format RVi_FFmpegLibraries().av_guess_format
#define av_guess_frame_rate RVi_FFmpegLibraries().av_guess_frame_rate
// Takes over the packet's reference and leaves the packet blank, so the caller must not count on
// its data afterwards.
#define av_interleaved_write_frame RVi_FFmpegLibraries().av_interleaved_write_frame
// The call loads the table first, which sets the level to errors only, so a level set through this
// name comes after that and wins.
#define av_log_set_level RVi_FFmpegLibraries().av_log_set_level
#define av_new_packet RVi_FFmpegLibraries().av_new_packet
#define av_opt_set RVi_FFmpegLibraries().av_opt_set
#define av_opt_set_double RVi_FFmpegLibraries().av_opt_set_double
#define av_opt_set_int RVi_FFmpegLibraries().av_opt_set_int
// Hands back the transform as a function pointer beside its context, so the transform itself needs
// no entry in the list.
#define av_tx_init RVi_FFmpegLibraries().av_tx_init
#define av_tx_uninit RVi_FFmpegLibraries().av_tx_uninit
#define av_packet_alloc RVi_FFmpegLibraries().av_packet_alloc
#define av_packet_free RVi_FFmpegLibraries().av_packet_free
// Moves a packet's times from the encoder's time base to the stream's: a time of 3 in units of
// 1/30 becomes 60 in units of 1/600.
#define av_packet_rescale_ts RVi_FFmpegLibraries().av_packet_rescale_ts
#define av_packet_unref RVi_FFmpegLibraries().av_packet_unref
// Each packet read holds a reference that the caller must drop with av_packet_unref, also when the
// packet belongs to a stream it ignores.
#define av_read_frame RVi_FFmpegLibraries().av_read_frame
#define av_seek_frame RVi_FFmpegLibraries().av_seek_frame
#define av_write_trailer RVi_FFmpegLibraries().av_write_trailer
#define avcodec_alloc_context3 RVi_FFmpegLibraries().avcodec_alloc_context3
#define avcodec_find_decoder RVi_FFmpegLibraries().avcodec_find_decoder
#define avcodec_find_encoder RVi_FFmpegLibraries().avcodec_find_encoder
#define avcodec_find_encoder_by_name RVi_FFmpegLibraries().avcodec_find_encoder_by_name
// Needed after av_seek_frame, as the decoder would otherwise still give out frames from before the
// jump.
#define avcodec_flush_buffers RVi_FFmpegLibraries().avcodec_flush_buffers
#define avcodec_free_context RVi_FFmpegLibraries().avcodec_free_context
#define avcodec_open2 RVi_FFmpegLibraries().avcodec_open2
#define avcodec_parameters_copy RVi_FFmpegLibraries().avcodec_parameters_copy
#define avcodec_parameters_from_context RVi_FFmpegLibraries().avcodec_parameters_from_context
#define avcodec_parameters_to_context RVi_FFmpegLibraries().avcodec_parameters_to_context
// AVERROR(EAGAIN) is no failure here but a request for another packet; AVERROR_EOF comes once a
// drained decoder is empty.
#define avcodec_receive_frame RVi_FFmpegLibraries().avcodec_receive_frame
#define avcodec_receive_packet RVi_FFmpegLibraries().avcodec_receive_packet
#define avcodec_send_frame RVi_FFmpegLibraries().avcodec_send_frame
// A null packet starts the draining that brings out the frames the decoder still holds.
#define avcodec_send_packet RVi_FFmpegLibraries().avcodec_send_packet
#define avformat_alloc_output_context2 RVi_FFmpegLibraries().avformat_alloc_output_context2
// For contexts made by avformat_open_input; one made by avformat_alloc_output_context2 goes to
// avformat_free_context, after its file is closed with avio_closep.
#define avformat_close_input RVi_FFmpegLibraries().avformat_close_input
#define avformat_find_stream_info RVi_FFmpegLibraries().avformat_find_stream_info
#define avformat_free_context RVi_FFmpegLibraries().avformat_free_context
#define avformat_new_stream RVi_FFmpegLibraries().avformat_new_stream
// On failure it frees the context and nulls the pointer, so a caller may return at once.
#define avformat_open_input RVi_FFmpegLibraries().avformat_open_input
// The muxer may replace a stream's time base here, so packet times must be rescaled to the value
// found after this call.
#define avformat_write_header RVi_FFmpegLibraries().avformat_write_header
#define avio_closep RVi_FFmpegLibraries().avio_closep
#define avio_flush RVi_FFmpegLibraries().avio_flush
#define avio_open RVi_FFmpegLibraries().avio_open
#define swr_alloc_set_opts2 RVi_FFmpegLibraries().swr_alloc_set_opts2
#define swr_convert RVi_FFmpegLibraries().swr_convert
#define swr_free RVi_FFmpegLibraries().swr_free
// An upper bound, not the exact count: size the buffer by it, then trust what swr_convert returns.
#define swr_get_out_samples RVi_FFmpegLibraries().swr_get_out_samples
#define swr_init RVi_FFmpegLibraries().swr_init
#define sws_freeContext RVi_FFmpegLibraries().sws_freeContext
// Returns the same context when the settings match, else frees it and makes another, so the
// pointer passed in must be replaced by the result.
#define sws_getCachedContext RVi_FFmpegLibraries().sws_getCachedContext
#define sws_getContext RVi_FFmpegLibraries().sws_getContext
#define sws_scale RVi_FFmpegLibraries().sws_scale
#endif
