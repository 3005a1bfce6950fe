// The highlighter: highlights put into a page as classed FONT marks, measured from the user's selection,
// split by new ones, shown and hidden through one style sheet.
#pragma once

#include "Dom/TAnnotationManager.h"

class THighlighterManager : public CComObjectRootEx<CComMultiThreadModel>,
                            public CComCoClass<THighlighterManager, &CLSID_THighlighterManager>,
                            public TAnnotationManagerImpl<IHighlighterManager> {
 public:
  DECLARE_REGISTRY(THighlighterManager, "Tomelo.Manager.Highlighter.1", "Tomelo.Manager.Highlighter", 0,
                   THREADFLAGS_BOTH)
  BEGIN_COM_MAP(THighlighterManager)
    COM_INTERFACE_ENTRY(IHighlighterManager)
    COM_INTERFACE_ENTRY(IAnnotationManager)
  END_COM_MAP()

  STDMETHOD(HideAll)() override { return SetHighlightsVisible(FALSE); }
  STDMETHOD(ShowAll)() override { return SetHighlightsVisible(TRUE); }
  STDMETHOD(RestoreHighlight)(IAnnotationProperties* highlight, BOOL visible) override;
  STDMETHOD(HighlightSelection)(IAnnotationProperties* highlight, IWebBrowserTreeRoot** node, BOOL visible) override;
  STDMETHOD(UnhighlightSelection)(IWebBrowserTreeRoot** node) override;

  // The position of range as unit moves from the body's start, into props (a new object when null).
  HRESULT MoveHighlightRange(IHTMLTxtRange* range, IAnnotationProperties** props);
  // The range a highlight covers, from its position or its occurrence (which is measured then).
  HRESULT BuildHighlightRange(IAnnotationProperties* props, IHTMLTxtRange** range);
  HRESULT MarkHighlight(IAnnotationProperties* props, IHTMLTxtRange* range, BOOL visible);
  HRESULT SetHighlightsVisible(BOOL visible);

 private:
  HRESULT EnsureHighlightStyleSheet(BOOL visible);
  HRESULT ClassifyHighlightMarks(BSTR html);
  HRESULT BodyRange(IHTMLTxtRange** range);
  // The selection's range of this manager's document, or of the manager of the node holding the selection.
  HRESULT SelectionRange(IHTMLTxtRange** range);
  HRESULT SplitHighlights(IHTMLTxtRange* range, bool& changed);
  // The node holding the selection when it is another node than this manager's.
  HRESULT OtherSelectionManager(CComPtr<IWebBrowserTreeRoot>& node, CComPtr<IHighlighterManager>& manager);

  CComPtr<IHTMLStyleSheet> m_sheet;
};
