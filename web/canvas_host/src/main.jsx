// The whiteboard page of the canvases module. It reads the scene embedded in
// the page, shows it in the editor and talks to the app:
//   page -> app  {"type": "hostLoaded"}                 the page has loaded
//                {"type": "ready"}                      the editor took the scene
//                {"type": "sceneChanged", "scene": {...}} the user changed it
//                {"type": "error", "message": "..."}    the page failed to start
//   app -> page  window.OmbrixCanvasHost.setScene(jsonText)
//
// "sceneChanged" goes out only for real changes made by the user: never
// before the editor has taken the initial scene and said "ready", never for
// a scene the app pushed, never while a stroke or a text edit is still going
// on, and only when the scene's version differs from the one last loaded,
// pushed or reported.

import React, { useCallback, useEffect, useRef } from "react";
import { createRoot } from "react-dom/client";
import { CaptureUpdateAction, Excalidraw, restoreElements } from "@excalidraw/excalidraw";
import "@excalidraw/excalidraw/index.css";

import { createBridge } from "./bridge.js";
import {
  decodeSceneBase64,
  editorAppState,
  isObject,
  reportedScene,
  sceneElements,
  sceneFiles,
  sceneVersion,
} from "./scene.js";

const bridge = createBridge();
let started = false;

function errorText(value) {
  if (value instanceof Error) return value.message || String(value);
  if (value === undefined || value === null) return "Unknown error";
  return String(value);
}

// Failures before the editor is ready mean the page cannot work.
function reportStartFailure(value) {
  if (started) return;
  bridge.post({ type: "error", message: errorText(value) });
}
window.addEventListener("error", (event) => reportStartFailure(event.error || event.message));
window.addEventListener("unhandledrejection", (event) => reportStartFailure(event.reason));

const emptyScene = { type: "excalidraw", version: 2, elements: [], appState: {}, files: {} };

function CanvasHostApp({ initialScene }) {
  const api = useRef(null);
  const base = useRef(initialScene);
  const baseline = useRef(null);
  const ready = useRef(false);
  const touched = useRef(false);
  const pointerDown = useRef(false);
  const pendingScene = useRef(null);

  const currentVersion = () => {
    const editor = api.current;
    return sceneVersion(editor.getSceneElementsIncludingDeleted(), editor.getAppState(), editor.getFiles());
  };

  const applyScene = (scene) => {
    const editor = api.current;
    base.current = scene;
    const files = sceneFiles(scene);
    if (files.length > 0) editor.addFiles(files);
    editor.updateScene({
      elements: restoreElements(sceneElements(scene), null),
      appState: editorAppState(scene),
      captureUpdate: CaptureUpdateAction.NEVER,
    });
    baseline.current = currentVersion();
  };

  const reportIfChanged = useCallback(() => {
    const editor = api.current;
    if (!editor || !ready.current || !touched.current || pointerDown.current) return;
    const appState = editor.getAppState();
    if (appState.newElement || appState.editingTextElement || appState.multiElement) return;
    const elements = editor.getSceneElementsIncludingDeleted();
    const files = editor.getFiles();
    const version = sceneVersion(elements, appState, files);
    if (version === baseline.current) return;
    baseline.current = version;
    bridge.post({ type: "sceneChanged", scene: reportedScene(base.current, elements, appState, files) });
  }, []);

  useEffect(() => {
    window.OmbrixCanvasHost = {
      setScene(text) {
        let scene;
        try {
          scene = JSON.parse(text);
        } catch (error) {
          return false;
        }
        if (!isObject(scene)) return false;
        if (!ready.current) {
          pendingScene.current = scene;
          return true;
        }
        applyScene(scene);
        return true;
      },
    };
    const down = () => {
      touched.current = true;
      pointerDown.current = true;
    };
    const up = () => {
      pointerDown.current = false;
      setTimeout(reportIfChanged, 0);
    };
    const input = () => {
      touched.current = true;
      setTimeout(reportIfChanged, 0);
    };
    window.addEventListener("pointerdown", down, true);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", up, true);
    window.addEventListener("keydown", input, true);
    window.addEventListener("paste", input, true);
    window.addEventListener("drop", input, true);
    window.addEventListener("blur", () => setTimeout(reportIfChanged, 0));
    return undefined;
  }, [reportIfChanged]);

  const onApi = useCallback((editor) => {
    if (!editor || api.current) return;
    api.current = editor;
    // Ready once the editor has taken the initial scene.
    const waitForScene = () => {
      if (editor.getAppState().isLoading) {
        requestAnimationFrame(waitForScene);
        return;
      }
      baseline.current = currentVersion();
      ready.current = true;
      started = true;
      if (pendingScene.current) {
        const scene = pendingScene.current;
        pendingScene.current = null;
        applyScene(scene);
      }
      bridge.post({ type: "ready" });
    };
    requestAnimationFrame(waitForScene);
  }, []);

  const initialAppState = { ...editorAppState(initialScene) };
  return (
    <Excalidraw
      excalidrawAPI={onApi}
      initialData={{
        elements: sceneElements(initialScene),
        appState: initialAppState,
        files: Object.fromEntries(sceneFiles(initialScene).map((file) => [file.id, file])),
      }}
      onChange={reportIfChanged}
      langCode="zh-CN"
      UIOptions={{
        canvasActions: { loadScene: false, saveToActiveFile: false, export: false, saveAsImage: false },
      }}
    />
  );
}

function start() {
  bridge.post({ type: "hostLoaded" });
  let scene;
  try {
    scene = decodeSceneBase64(window.OMBRIX_INITIAL_SCENE_BASE64) || emptyScene;
  } catch (error) {
    reportStartFailure(`The embedded scene could not be read: ${errorText(error)}`);
    return;
  }
  try {
    createRoot(document.getElementById("root")).render(<CanvasHostApp initialScene={scene} />);
  } catch (error) {
    reportStartFailure(error);
  }
}

start();
