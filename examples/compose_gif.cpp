// Composes an animated GIF from pictures (BMP, JPEG, PNG or GIF) and reads
// it back:  compose_gif OUT.gif PICTURE...
#include <cstdio>
#include <string>

#include <moyuan/gif.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.gif PICTURE...\n", argv[0]);
    return 2;
  }
  moyuan::GifMaker maker;
  maker.Create(moyuan::AnimationInfo{});  // the first picture's size, looping forever
  moyuan::FrameInfo frame;
  frame.DelayTime = 50;  // hundredths of a second
  for (int i = 2; i < argc; ++i) {
    if (!maker.AddFrame(frame, std::string(argv[i]))) {
      std::fprintf(stderr, "%s: %s\n", argv[i], maker.GetError().c_str());
      return 1;
    }
  }
  if (!maker.SaveGif(argv[1])) {
    std::fprintf(stderr, "%s: %s\n", argv[1], maker.GetError().c_str());
    return 1;
  }

  moyuan::GifReader reader;
  if (!reader.Create() || !reader.LoadGif(std::string(argv[1]))) {
    std::fprintf(stderr, "%s: %s\n", argv[1], reader.GetError().c_str());
    return 1;
  }
  const moyuan::AnimationInfo info = reader.GetGifInfo();
  std::printf("%s: %dx%d, %d frames (moyuan %s)\n", argv[1], info.Width, info.Depth, info.FrameCount,
              MOYUAN_VERSION_STRING);
  return 0;
}
