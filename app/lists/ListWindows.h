#pragma once

class TMainForm;

// Makes the film and person lists available to the main window's list commands (BtnOpenClick, BtnOpenGensClick,
// Ouvrir1Click) and connects the search menus' commands. Called once at start-up, after the data module exists.
void registerListWindows(TMainForm& mainForm);
