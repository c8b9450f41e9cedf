#pragma once
// Prepares a QML engine for the views: the import path of the Varnel module, the Material base
// style, the fonts, the run's bridge (App, Theme, Toasts) over the scope, and the file pickers
// shown over the engine's window. The app calls it once; view tests call it for each engine.

class QQmlEngine;

namespace varnel {

class AppBridge;
class AppScope;

// Safe to call before any QGuiApplication-wide style is fixed; call it before loading any view.
AppBridge *installViews(QQmlEngine &engine, AppScope &scope);

// Registers the bundled typefaces with the font database and the typeface's licence with the
// open-source notices, once per process.
void registerFonts();

} // namespace varnel
