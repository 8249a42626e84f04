// Writes a stereo WAV file through libsndfile, block by block.
#pragma once

#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace vorna {

enum class SampleFormat { kPcm16, kPcm24, kFloat };

const char* sampleFormatName(SampleFormat format);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates or truncates the file; throws RenderError (file error).
  void open(const std::string& path, int sampleRate, SampleFormat format);
  // Integer formats clip what lies beyond full scale.
  void write(const float* left, const float* right, int frames);
  // Finishes the header; throws RenderError when the data did not reach the disk.
  void close();
  // Closes and deletes a file left unfinished by a failed render.
  void discard();

 private:
  SNDFILE* file_ = nullptr;
  std::string path_;
  std::vector<float> interleaved_;
};

}  // namespace vorna
