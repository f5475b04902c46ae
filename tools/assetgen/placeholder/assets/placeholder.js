// Stands in for the page until the real one is built: shows the FFmpeg check
// and the last drag-and-drop event.
const host = window.__TESSALINE_IPC__;
const show = (id, text) => {
  document.getElementById(id).textContent = text;
};

if (host) {
  host.invoke("check_ffmpeg").then(
    (version) => show("ffmpeg", version),
    (error) => show("ffmpeg", error),
  );
  for (const name of ["drag-enter", "drag-over", "drag-drop", "drag-leave"]) {
    host.listen(name, (event) => {
      const paths = event.payload && event.payload.paths;
      show("drop", paths ? `${name}: ${paths.join(", ")}` : name);
    });
  }
} else {
  show("ffmpeg", "没有宿主");
}
