// The application's message and command codes: notifications between the main window, its main
// layer and the palettes, menu and control commands, and each palette's own control codes. The
// framework's codes (negative) are in rv_platform/rv_messagecodes.h. Values only; nothing owned.
#pragma once

#include "rv_platform/rv_messagecodes.h"

// ---- Notifications ----------------------------------------------------------------------------
constexpr int kRefreshInterfaceMsg = 1000;      // main layer: controls, menus, view focus, style palette
constexpr int kRedrawViewsMsg = 1001;           // main window: the editing views draw again
constexpr int kRedrawOtherViewsMsg = 1002;      // main layer: every editing view but the current one
constexpr int kRepaintBackgroundMsg = 1003;     // main window: background, views, then 1000
constexpr int kFrameChangedMsg = 1004;          // main layer: the current frame changed
constexpr int kSelectedLayerChangedMsg = 1005;  // main window: the selected layer or the tree changed
constexpr int kRedrawPalettesMsg = 1006;        // the palettes draw again; Layers palette ["showLayer"]
constexpr int kToolsChangedMsg = 1007;          // timeline: rebuild its rows, keeping the selection
constexpr int kFocusEditViewMsg = 1008;         // main window: the current editing view takes the keys
constexpr int kSelChannelsChangedMsg = 1009;    // timeline: the selection's channels changed
constexpr int kFileDroppedMsg = 1010;           // main window: add the file ["path"] as if dropped

// ---- Playback ---------------------------------------------------------------------------------
constexpr int kPrevKeyframeMsg = 1100;
constexpr int kRewindMsg = 1101;
constexpr int kStepBackMsg = 1102;
constexpr int kStopPlaybackMsg = 1103;
constexpr int kPlayStopMsg = 1104;
constexpr int kStepForwardMsg = 1105;
constexpr int kJumpToEndMsg = 1106;
constexpr int kNextKeyframeMsg = 1107;
constexpr int kPlaybackTickMsg = 1108;  // the playback window timer

// ---- The main layer's own controls --------------------------------------------------------------
constexpr int kCurrentFrameFieldMsg = 3001;
constexpr int kEndFrameFieldMsg = 3002;
constexpr int kSingleViewMsg = 3003;  // 3003 .. 3006: the viewport bar's four layouts
constexpr int kSideBySideViewMsg = 3004;
constexpr int kOverUnderViewMsg = 3005;
constexpr int kFourWayViewMsg = 3006;
constexpr int kPathsBoxMsg = 3007;
constexpr int kResetToolMsg = 3008;
constexpr int kResetAllToolsMsg = 3009;
constexpr int kBeginnerModeMsg = 3010;

// ---- File menu (main window) --------------------------------------------------------------------
constexpr int kFileNewMsg = 3110;
// kFileOpenMsg (3111, ["path"]) is in rv_platform/rv_messagecodes.h: the framework sends it too.
constexpr int kFileCloseMsg = 3112;
constexpr int kFileSaveMsg = 3113;
constexpr int kFileSaveAsMsg = 3114;  // ["path"]
constexpr int kGatherMediaMsg = 3115;
constexpr int kProjectSettingsMsg = 3117;
constexpr int kFilePreviewRenderMsg = 3118;  // the current frame, preview quality
constexpr int kFileRenderMsg = 3119;         // the current frame, full render ["path"]
constexpr int kExportAnimationMsg = 3120;
constexpr int kExportObjMsg = 3121;
constexpr int kExportPovMsg = 3122;
constexpr int kUploadYouTubeMsg = 3123;
constexpr int kUploadFacebookMsg = 3124;
constexpr int kBatchExportMsg = 3125;
constexpr int kImportDocumentMsg = 3126;  // the layers of another document ["path"]
constexpr int kImportImageMsg = 3127;     // ["path"]
constexpr int kImportMovieMsg = 3128;     // ["path"]
constexpr int kImportArtworkMsg = 3129;   // Illustrator or EPS ["path"]
constexpr int kImportEpsMsg = 3130;
constexpr int kSelectTracingImageFileMsg = 3131;
constexpr int kImportSoundMsg = 3132;  // ["path"]
constexpr int kImportModelMsg = 3133;  // OBJ ["path"]
constexpr int kImportSceneMsg = 3134;  // 3D figure scene ["path"]
constexpr int kAnimationPreviewMsg = 3135;

// ---- Edit menu (main layer) ---------------------------------------------------------------------
constexpr int kUndoMsg = 3136;
constexpr int kRedoMsg = 3137;
constexpr int kCutMsg = 3138;
constexpr int kCopyMsg = 3139;   // ["alternate", "mesh"]
constexpr int kPasteMsg = 3140;  // ["alternate", "abbreviatedPaste"]
constexpr int kClearMsg = 3141;
constexpr int kSelectAllMsg = 3142;
constexpr int kSelectNoneMsg = 3143;
constexpr int kSelectInverseMsg = 3144;
constexpr int kSelectConnectedMsg = 3145;

// ---- Draw menu ----------------------------------------------------------------------------------
constexpr int kInsertTextMsg = 3150;  // the Insert Text dialog
constexpr int kSnapToGridMsg = 3151;
constexpr int kResetLineWidthMsg = 3152;
constexpr int kRandomLineWidthMsg = 3153;
constexpr int kPeakMsg = 3154;
constexpr int kSmoothMsg = 3155;
constexpr int kRaiseShapeMsg = 3156;
constexpr int kLowerShapeMsg = 3157;
constexpr int kRaiseToFrontMsg = 3158;
constexpr int kLowerToBackMsg = 3159;
constexpr int kTraceImageMsg = 3160;
constexpr int kHideShapeMsg = 3161;
constexpr int kShowAllShapesMsg = 3162;
constexpr int kResetPointsMsg = 3163;
constexpr int kResetAllPointsMsg = 3164;

// ---- Bone menu ----------------------------------------------------------------------------------
constexpr int kReleasePointsMsg = 3170;
constexpr int kFlexiBindPointsMsg = 3172;
constexpr int kReleaseLayerMsg = 3173;
constexpr int kFlexiBindLayerMsg = 3174;
constexpr int kHideControlledBonesMsg = 3175;
constexpr int kTrackBoneToVideoMsg = 3176;
constexpr int kFreezePoseMsg = 3177;
constexpr int kResetBoneMsg = 3178;
constexpr int kResetAllBonesMsg = 3179;

// ---- View menu ----------------------------------------------------------------------------------
constexpr int kViewResetMsg = 3180;
constexpr int kViewCameraMsg = 3181;
constexpr int kViewFrontMsg = 3182;  // 3182 .. 3187: front, top, right, back, bottom, left
constexpr int kViewTopMsg = 3183;
constexpr int kViewRightMsg = 3184;
constexpr int kViewBackMsg = 3185;
constexpr int kViewBottomMsg = 3186;
constexpr int kViewLeftMsg = 3187;
constexpr int kEnableGridMsg = 3188;
constexpr int kGridSettingsMsg = 3189;
constexpr int kDisableGridSnappingMsg = 3190;
constexpr int kVideoSafeZonesMsg = 3191;
constexpr int kShowOutputOnlyMsg = 3192;
constexpr int kSelectTracingImageMsg = 3193;
constexpr int kShowTracingImageMsg = 3194;
constexpr int kStereoMsg = 3195;

// ---- Animation menu -----------------------------------------------------------------------------
constexpr int kAllowFrameSkippingMsg = 3200;
constexpr int kClearLayerAnimationMsg = 3201;
constexpr int kClearDocumentAnimationMsg = 3202;
constexpr int kResetAllChannelsMsg = 3203;
constexpr int kSetLayerStartTimeMsg = 3204;
constexpr int kSelectAllKeyframesMsg = 3205;
constexpr int kRescaleKeyframesMsg = 3206;
constexpr int kCopyCurrentFrameMsg = 3207;
constexpr int kBlendMorphsMsg = 3208;
constexpr int kTrackLayerToVideoMsg = 3209;
constexpr int kNudgePhysicsObjectMsg = 3210;
constexpr int kUnlistedPlaybackMsg = 3211;  // no menu item; handed on to the main layer
constexpr int kMuteAudioMsg = 3213;
constexpr int kRestartAudioTrackMsg = 3214;
constexpr int kAudioLevelMsg = 3215;

// ---- Window and Help menus (main window) --------------------------------------------------------
constexpr int kToolsPaletteMsg = 3250;
constexpr int kLayersPaletteMsg = 3251;
constexpr int kTimelinePaletteMsg = 3252;
constexpr int kStylePaletteMsg = 3253;
constexpr int kActionsWindowMsg = 3254;
constexpr int kLibraryWindowMsg = 3255;
constexpr int kAudioRecordingWindowMsg = 3256;
constexpr int kKorvuPaletteMsg = 3257;  // the 3D figure parameter palette
constexpr int kCharacterWizardMsg = 3258;
constexpr int kHelpMsg = 3280;
constexpr int kAboutScriptsMsg = 3281;
constexpr int kBuyContentMsg = 3282;
constexpr int kCheckForUpdatesMsg = 3283;
constexpr int kCheckForUpdatesOtherMsg = 3284;
constexpr int kOnlineTutorialsMsg = 3285;
constexpr int kWelcomeScreenMsg = 3286;
constexpr int kOpenContentLibraryMsg = 3287;
constexpr int kDownloadBonusContentMsg = 3289;
constexpr int kScriptDocumentationMsg = 3290;  // HTML pages from the bindings' structure file
constexpr int kQuickStartGuideMsg = 3291;
constexpr int kAutosaveTickMsg = 1501;      // the main window's autosave timer
constexpr int kShowNoticesMsg = 1502;       // main window: the opened document's notices
constexpr int kSettingsInMemoryMsg = 1503;  // main window: no home folder keeps the settings
constexpr int kLibraryNotCopiedMsg = 1504;  // main window: the content library's copy failed
constexpr int kFirstRecentFileMsg = 3300;   // 3300 .. 3304: the recent files
constexpr int kLastRecentFileMsg = 3304;
constexpr int kFirstMenuScriptMsg = 3400;  // 3400 .. 3599: menu script code - 3400
constexpr int kLastMenuScriptMsg = 3599;
constexpr int kFirstToolMsg = 3600;  // 3600 .. 3799: tool number code - 3600
constexpr int kLastToolMsg = 3799;
constexpr int kFirstContentItemMsg = 11000;  // 11000 .. 19999: the content item code - 11000
constexpr int kLastContentItemMsg = 19999;

// ---- Layers palette -----------------------------------------------------------------------------
constexpr int kNewLayerMenuMsg = 5001;
constexpr int kDuplicateLayerMsg = 5002;
constexpr int kDeleteLayerMsg = 5003;
constexpr int kLayerInfoMsg = 5004;
constexpr int kToBoneLayerMsg = 5006;
constexpr int kToSwitchLayerMsg = 5007;
constexpr int kNewVectorLayerMsg = 5010;
constexpr int kNewImageLayerMsg = 5011;  // ["path"]
constexpr int kNewGroupLayerMsg = 5012;
constexpr int kNewBoneLayerMsg = 5013;
constexpr int kNewSwitchLayerMsg = 5014;
constexpr int kNewParticleLayerMsg = 5015;
constexpr int kNew3DLayerMsg = 5016;
constexpr int kNewNoteLayerMsg = 5017;
constexpr int kNewAudioLayerMsg = 5018;  // ["path"]
constexpr int kNewPatchLayerMsg = 5019;
constexpr int kNewMenuHoverMsg = 5020;  // "item": the New Layer item under the pointer
constexpr int kToggleParticlesMsg = 5030;
constexpr int kFirstSwitchChildMsg = 5100;  // 5100 .. 5299: the switch layer's child code - 5100
constexpr int kLastSwitchChildMsg = 5299;

// ---- Actions palette ----------------------------------------------------------------------------
constexpr int kNewActionMsg = 5201;
constexpr int kInsertActionReferenceMsg = 5202;
constexpr int kInsertActionCopyMsg = 5203;
constexpr int kDeleteActionMsg = 5204;
constexpr int kMakeActionActiveMsg = 5205;
constexpr int kUpdateActionButtonsMsg = 5206;
constexpr int kActionContextMenuMsg = 5207;
constexpr int kRenameActionMsg = 5208;

// ---- Timeline palette (its tabs, scroll bars and zoom buttons: TimelineWnd's own codes) ----------
constexpr int kGraphScaleFieldMsg = 7006;
constexpr int kGraphCenterFieldMsg = 7007;
constexpr int kAutoZoomMsg = 7008;
constexpr int kTimelineSettingsMsg = 7020;
constexpr int kAddKeyframeMsg = 7023;
constexpr int kKeySmoothMsg = 7024;
constexpr int kKeyEaseInOutMsg = 7025;
constexpr int kKeyLinearMsg = 7026;
constexpr int kKeyStepMsg = 7027;
constexpr int kKeyNoisyMsg = 7028;
constexpr int kKeyCycleMsg = 7029;
constexpr int kKeyEaseInMsg = 7030;
constexpr int kKeyEaseOutMsg = 7031;
constexpr int kGraphCenterUpMsg = 7100;     // shift + Page Up
constexpr int kGraphCenterDownMsg = 7101;   // shift + Page Down
constexpr int kGraphZoomInMsg = 7102;       // Page Up
constexpr int kGraphZoomOutMsg = 7103;      // Page Down
constexpr int kGraphAutoZoomKeyMsg = 7104;  // End

// ---- Style palette ------------------------------------------------------------------------------
constexpr int kStyleNameMsg = 8001;
constexpr int kStyleFillBoxMsg = 8002;
constexpr int kStyleFillColorMsg = 8003;
constexpr int kStyleFillEffect1Msg = 8004;
constexpr int kStyleFillEffect2Msg = 8005;
constexpr int kStyleStrokeBoxMsg = 8006;
constexpr int kStyleLineColorMsg = 8007;
constexpr int kStyleWidthMsg = 8008;
constexpr int kStyleRoundCapsMsg = 8009;
constexpr int kStyleLineEffectMsg = 8010;
constexpr int kStyleDefineBoxesMsg = 8011;
constexpr int kStyleBrushMsg = 8012;
constexpr int kStyleThicknessMsg = 8013;
constexpr int kNewStyleMsg = 8014;
constexpr int kDeleteStyleMsg = 8015;
constexpr int kDeleteUnusedStylesMsg = 8016;
constexpr int kStyleCopyMsg = 8017;
constexpr int kStylePasteMsg = 8018;
constexpr int kStyleResetMsg = 8019;
constexpr int kCustomSwatchMsg = 8020;
constexpr int kStyleAdvancedMsg = 8021;
constexpr int kFirstShapeChoiceMsg = 8100;  // 8100 .. 8199: the Shapes pop-up (8100 none)
constexpr int kLastShapeChoiceMsg = 8199;
constexpr int kFirstStyleChoiceMsg = 8200;  // 8200 .. 8299: the Styles pop-up
constexpr int kLastStyleChoiceMsg = 8299;
constexpr int kFirstStyle1LinkMsg = 8300;  // 8300 .. 8399: Style 1; 8400 .. 8499: Style 2
constexpr int kFirstStyle2LinkMsg = 8400;
constexpr int kLastStyle2LinkMsg = 8499;
constexpr int kFirstSwatchMsg = 8500;  // 8500 .. 8599: the swatch pop-up
constexpr int kLastSwatchMsg = 8599;
