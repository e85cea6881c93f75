// Writes the program's four sound cues as short 16-bit mono wave files, synthesised from
// sine tones, so that no recorded sound is needed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// A tone gliding from f0 to f1 Hz with a short attack and an exponential fade.
void AddTone(Samples& out, double start, double length, double f0, double f1, double level,
             double decay = 6.0, double tremolo = 0.0) {
  const auto first = static_cast<std::size_t>(start * kRate);
  const auto count = static_cast<std::size_t>(length * kRate);
  if (out.size() < first + count) out.resize(first + count, 0.0);
  double phase = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = f0 + (f1 - f0) * (t / length);
    phase += 2 * kPi * f / kRate;
    const double attack = std::min(1.0, t / 0.005);
    double env = attack * std::exp(-decay * t / length);
    if (tremolo > 0) env *= 0.75 + 0.25 * std::sin(2 * kPi * tremolo * t);
    // A little of the octave makes the tone brighter than a bare sine.
    out[first + i] += level * env * (0.8 * std::sin(phase) + 0.2 * std::sin(2 * phase));
  }
}

bool WriteWave(const std::string& path, const Samples& samples) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  auto u32 = [&f](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&f](std::uint16_t v) {
    f.put(static_cast<char>(v & 0xFF));
    f.put(static_cast<char>(v >> 8));
  };
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  f.write("RIFF", 4);
  u32(36 + dataBytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(dataBytes);
  for (double s : samples) {
    const double clipped = std::max(-1.0, std::min(1.0, s));
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(clipped * 32000))));
  }
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";

  Samples yeah;  // the help command: a bright rising arpeggio
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int i = 0; i < 4; ++i) AddTone(yeah, 0.09 * i, i == 3 ? 0.45 : 0.16, notes[i], notes[i], 0.4, 4.0);

  Samples drop;  // a settings button: a short falling drop
  AddTone(drop, 0.0, 0.16, 1400, 500, 0.6, 5.0);

  Samples cant;  // the settings were reset: two low, dull tones
  AddTone(cant, 0.0, 0.16, 220, 210, 0.6, 2.0);
  AddTone(cant, 0.2, 0.22, 185, 175, 0.6, 3.0);

  Samples magic;  // the candidate list: a shimmering upward sweep
  AddTone(magic, 0.0, 0.6, 700, 2100, 0.35, 3.0, 18.0);
  AddTone(magic, 0.05, 0.55, 1050, 3150, 0.15, 3.5, 23.0);

  const bool ok = WriteWave(dir + "JAPYEAH.WAV", yeah) && WriteWave(dir + "DROP.WAV", drop) &&
                  WriteWave(dir + "CANT.WAV", cant) && WriteWave(dir + "MAGIC.WAV", magic);
  if (!ok) {
    std::fprintf(stderr, "cannot write the cues into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
