// FFmpeg's standard error as the program passes it on: FFmpeg 5.1 of Debian 12 writes its banner
// (version, build, configuration, library versions) first and the cause of a failure last.

/** The banner that FFmpeg writes unless told -hide_banner, as Debian 12's FFmpeg 5.1 writes it. */
export const FFMPEG_BANNER = [
  "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers",
  "  built with gcc 12 (Debian 12.2.0-14+deb12u1)",
  "  configuration: --prefix=/usr --extra-version=0+deb12u1 --toolchain=hardened --libdir=/usr/lib/x86_64-linux-gnu --incdir=/usr/include/x86_64-linux-gnu --arch=amd64 --enable-gpl --disable-stripping --enable-gnutls --enable-ladspa --enable-libaom --enable-libass --enable-libbluray --enable-libbs2b --enable-libcaca --enable-libcdio --enable-libcodec2 --enable-libdav1d --enable-libflite --enable-libfontconfig --enable-libfreetype --enable-libfribidi --enable-libglslang --enable-libgme --enable-libgsm --enable-libjack --enable-libmp3lame --enable-libmysofa --enable-libopenjpeg --enable-libopenmpt --enable-libopus --enable-libpulse --enable-librabbitmq --enable-librist --enable-librubberband --enable-libshine --enable-libsnappy --enable-libsoxr --enable-libspeex --enable-libsrt --enable-libssh --enable-libsvtav1 --enable-libtheora --enable-libtwolame --enable-libvidstab --enable-libvorbis --enable-libvpx --enable-libwebp --enable-libx265 --enable-libxml2 --enable-libxvid --enable-libzimg --enable-libzmq --enable-libzvbi --enable-lv2 --enable-omx --enable-openal --enable-opencl --enable-opengl --enable-sdl2 --disable-sndio --enable-libjxl --enable-pocketsphinx --enable-librsvg --enable-libmfx --enable-libdc1394 --enable-libdrm --enable-libiec61883 --enable-chromaprint --enable-frei0r --enable-libx264 --enable-libplacebo --enable-librav1e --enable-shared",
  "  libavutil      57. 28.100 / 57. 28.100",
  "  libavcodec     59. 37.100 / 59. 37.100",
  "  libavformat    59. 27.100 / 59. 27.100",
  "  libavdevice    59.  7.100 / 59.  7.100",
  "  libavfilter     8. 44.100 /  8. 44.100",
  "  libswscale      6.  7.100 /  6.  7.100",
  "  libswresample   4.  7.100 /  4.  7.100",
  "  libpostproc    56.  6.100 / 56.  6.100",
].join("\n");

/** A clip's failure with FFmpeg's whole log: the banner, then the cause. */
export function missingSourceFailure(path: string): string {
  return `FFmpeg 剪辑失败: ${FFMPEG_BANNER}\n${path}: No such file or directory\n`;
}

/** A compilation's failure on a full disk, without the banner: the streams, progress, then the cause. */
export const FULL_DISK_MERGE_FAILURE = [
  "FFmpeg 合并失败: [concat @ 0x55d0c8a41f00] Auto-inserting h264_mp4toannexb bitstream filter",
  "Input #0, concat, from 'file:/proc/self/fd/4':",
  "  Duration: N/A, start: 0.000000, bitrate: 5192 kb/s",
  "  Stream #0:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 1920x1080 [SAR 1:1 DAR 16:9], 5000 kb/s, 29.97 fps, 29.97 tbr, 30k tbn",
  "    Metadata:",
  "      handler_name    : VideoHandler",
  "      vendor_id       : [0][0][0][0]",
  "  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 192 kb/s",
  "    Metadata:",
  "      handler_name    : SoundHandler",
  "      vendor_id       : [0][0][0][0]",
  "Output #0, mp4, to 'file:/proc/self/fd/3':",
  "  Metadata:",
  "    encoder         : Lavf59.27.100",
  "  Stream #0:0(und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 1920x1080 [SAR 1:1 DAR 16:9], q=2-31, 5000 kb/s, 29.97 fps, 29.97 tbr, 30k tbn",
  "  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo, fltp, 192 kb/s",
  "Stream mapping:",
  "  Stream #0:0 -> #0:0 (copy)",
  "  Stream #0:1 -> #0:1 (copy)",
  "Press [q] to stop, [?] for help",
  "frame= 2397 fps=0.0 q=-1.0 size=   51200kB time=00:01:19.97 bitrate=5244.6kbits/s speed= 160x",
  "av_interleaved_write_frame(): No space left on device",
  "frame= 2598 fps=0.0 q=-1.0 Lsize=   55296kB time=00:01:26.68 bitrate=5225.8kbits/s speed= 158x",
  "video:52731kB audio:2038kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown",
  "Error writing trailer of file:/proc/self/fd/3: No space left on device",
  "Conversion failed!",
  "",
].join("\n");
