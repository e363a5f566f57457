object MainForm: TMainForm
  Tag = -1
  Left = 441
  Top = 716
  Cursor = crHourGlass
  BorderStyle = bsNone
  Caption = 'KORVEX Soft MIDI Setup'
  ClientHeight = 163
  ClientWidth = 380
  Color = clNavy
  Font.Charset = HANGEUL_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = '굴림'
  Font.Style = []
  OnActivate = FormActivate
  OnCreate = FormCreate
  OnMouseMove = FormMouseMove
  PixelsPerInch = 96
  TextHeight = 12
  object Label1: TLabel
    Left = 12
    Top = 16
    Width = 367
    Height = 37
    Cursor = crHourGlass
    Caption = 'T-KM50  설치 프로그램'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -32
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsItalic]
    ParentFont = False
    Transparent = True
  end
  object Label2: TLabel
    Left = 8
    Top = 12
    Width = 367
    Height = 37
    Cursor = crHourGlass
    Caption = 'T-KM50  설치 프로그램'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -32
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsItalic]
    ParentFont = False
    Transparent = True
  end
  object CMP: Tlzrw1
    Left = 312
    Top = 124
    Width = 69
    Height = 41
    TabOrder = 0
    Visible = False
  end
  object MsgPanel: TPanel
    Left = 88
    Top = 72
    Width = 249
    Height = 41
    Cursor = crHourGlass
    TabOrder = 1
  end
end
