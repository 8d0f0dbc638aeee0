#pragma once

class plistDict;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QTextEdit;

// Keeps the state of simple controls under their objectName: an edit field's text and a
// label's caption as strings, a check box's or radio button's state as a boolean. Members of a
// group share one key. The getters pass the control's state as the default, so a missing key
// is stored from the control and the control keeps its state.
class PlistControlBinding {
public:
    static void SetEditField(plistDict& node, const QLineEdit& field);
    static void GetEditField(plistDict& node, QLineEdit& field);
    static void SetEditField(plistDict& node, const QTextEdit& field);
    static void GetEditField(plistDict& node, QTextEdit& field);
    static void SetStaticText(plistDict& node, const QLabel& label);
    static void GetStaticText(plistDict& node, QLabel& label);
    static void SetCheckbox(plistDict& node, const QAbstractButton& box);
    static void GetCheckbox(plistDict& node, QAbstractButton& box);
    static void SetRadio(plistDict& node, const QAbstractButton& button);
    static void GetRadio(plistDict& node, QAbstractButton& button);
};
