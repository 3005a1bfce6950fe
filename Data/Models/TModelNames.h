// The model-name constants: the names of the model classes, keys of the meta manager and arguments of isKindOf.
#pragma once

// Fixed texts by which model classes are told apart at run time without their headers. A model
// class returns its text from getModelName and compares against it in isKindOf, which goes on to
// the base class when the text differs. The comparison is by content and case, so two constants
// with equal text would make two classes indistinguishable.
inline constexpr char T_OBJECT_MODEL_NAME[] = "TObjectModel";
// TObjectModel::getProperty casts statically to TPropertyObjectModel once a model answers to this
// name, so a class that answers to it must derive from that one.
inline constexpr char T_PROPERTY_OBJECT_MODEL_NAME[] = "TPropertyObjectModel";
inline constexpr char T_CONTEXT_MODEL_NAME[] = "TContextModel";
inline constexpr char T_CONTENT_MODEL_NAME[] = "TContentModel";
inline constexpr char T_CONTENTS_BAG_MODEL_NAME[] = "TContentsBagModel";
inline constexpr char T_DISPATCH_NODE_MODEL_NAME[] = "TDispatchNodeModel";
inline constexpr char T_DISPATCH_NODE_REF_MODEL_NAME[] = "TDispatchNodeRefModel";
inline constexpr char T_MEDIUM_MODEL_NAME[] = "TMediumModel";
inline constexpr char T_GENERIC_CONTAINER_MODEL_NAME[] = "TGenericContainerModel";
inline constexpr char T_MEDIA_CASE_MODEL_NAME[] = "TMediaCaseModel";
inline constexpr char T_MEDIA_CONTAINER_MODEL_NAME[] = "TMediaContainerModel";
inline constexpr char T_MEDIA_LIBRARY_MODEL_NAME[] = "TMediaLibraryModel";
inline constexpr char T_MEDIA_SHELF_MODEL_NAME[] = "TMediaShelfModel";
inline constexpr char T_MEDIUM_SHELL_LINK_MODEL_NAME[] = "TMediumShellLinkModel";
inline constexpr char T_MEDIUM_SHELL_LINKS_STORE_MODEL_NAME[] = "TMediumShellLinksStoreModel";
inline constexpr char T_BOOK_MODEL_NAME[] = "TBookModel";
inline constexpr char T_BOOK_ALIAS_MODEL_NAME[] = "TBookAliasModel";
// Page code casts to TChapterModel on the strength of this name.
inline constexpr char T_CHAPTER_MODEL_NAME[] = "TChapterModel";
// A divider's kind test continues with the page's, so a divider also answers to T_PAGE_MODEL_NAME.
inline constexpr char T_DIVIDER_MODEL_NAME[] = "TDividerModel";
inline constexpr char T_INDEX_MODEL_NAME[] = "TIndexModel";
inline constexpr char T_PAGE_MODEL_NAME[] = "TPageModel";
inline constexpr char T_SUBSCRIPTION_MODEL_NAME[] = "TSubscriptionModel";
inline constexpr char T_SUMMARY_MODEL_NAME[] = "TSummaryModel";
inline constexpr char T_ANNOTATION_MODEL_NAME[] = "TAnnotationModel";
inline constexpr char T_ANNOTATIONS_BAG_MODEL_NAME[] = "TAnnotationsBagModel";
inline constexpr char T_BOOKMARK_MODEL_NAME[] = "TBookmarkModel";
inline constexpr char T_HIGHLIGHTER_MODEL_NAME[] = "THighlighterModel";
inline constexpr char T_KEYWORD_MODEL_NAME[] = "TKeywordModel";
inline constexpr char T_KEYWORDS_STICKER_MODEL_NAME[] = "TKeywordsStickerModel";
inline constexpr char T_STICKER_MODEL_NAME[] = "TStickerModel";
