#include "wav_writer.h"

#include <sndfile.h>

#include <cstdio>

#include "render_error.h"

namespace vorna {

const char* sampleFormatName(SampleFormat format) {
  switch (format) {
    case SampleFormat::kPcm16: return "16-bit";
    case SampleFormat::kPcm24: return "24-bit";
    default: return "32-bit float";
  }
}

WavWriter::~WavWriter() {
  if (file_) sf_close(file_);
}

void WavWriter::open(const std::string& path, int sampleRate, SampleFormat format) {
  if (file_) sf_close(file_);
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | (format == SampleFormat::kPcm16   ? SF_FORMAT_PCM_16
                                 : format == SampleFormat::kPcm24 ? SF_FORMAT_PCM_24
                                                                  : SF_FORMAT_FLOAT);
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) throw RenderError(ExitCode::kFile, "cannot write " + path + ": " + sf_strerror(nullptr));
  path_ = path;
  if (format != SampleFormat::kFloat) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // No PEAK chunk: it holds a time stamp, and the same render should give the same file.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

void WavWriter::write(const float* left, const float* right, int frames) {
  interleaved_.resize((size_t)frames * 2);
  for (int i = 0; i < frames; ++i) {
    interleaved_[2 * (size_t)i] = left[i];
    interleaved_[2 * (size_t)i + 1] = right[i];
  }
  if (sf_writef_float(file_, interleaved_.data(), frames) != frames)
    throw RenderError(ExitCode::kFile, "cannot write " + path_ + ": " + sf_strerror(file_));
}

void WavWriter::close() {
  if (!file_) return;
  sf_write_sync(file_);
  int error = sf_close(file_);
  file_ = nullptr;
  if (error != 0)
    throw RenderError(ExitCode::kFile, "cannot finish " + path_ + ": " + sf_error_number(error));
}

void WavWriter::discard() {
  if (file_) sf_close(file_);
  file_ = nullptr;
  if (!path_.empty()) std::remove(path_.c_str());
}

}  // namespace vorna
