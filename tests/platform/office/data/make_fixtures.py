#!/usr/bin/env python3
"""Writes the hand-made spreadsheet fixtures of this folder (run it from here).

The sheets use constructs our own writer never produces (prefixed namespaces, inline and rich
strings, cells without references, shared formulas, 1904 dates, a calculation chain, parts the
reader does not know), and errors/ holds inputs that must be refused cleanly.
"""
import io
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def content_types(sheets, extra=""):
    o = "".join(f'<Override PartName="/xl/worksheets/sheet{i}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' for i in range(1, sheets + 1))
    return (DECL + f'<Types xmlns="{CT}"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            f'{o}{extra}</Types>')


ROOT_RELS = DECL + f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>' \
    f'<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties" Target="docProps/custom.xml"/></Relationships>'

STYLES = DECL + f'''<styleSheet xmlns="{MAIN}"><numFmts count="2"><numFmt numFmtId="170" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/><numFmt numFmtId="171" formatCode="0.0%;[Red]-0.0%"/></numFmts>
<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="12"/><color rgb="FFFF0000"/><name val="Calibri"/></font></fonts>
<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill><fill><patternFill patternType="solid"><fgColor rgb="FFFFFFC1"/><bgColor indexed="64"/></patternFill></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="9"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="170" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="22" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="21" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="10" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="4" fontId="1" fillId="2" borderId="0" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="1"/>
<xf numFmtId="171" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="31" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="1"><dxf><font><color rgb="FF9C0006"/></font></dxf></dxfs></styleSheet>'''

# Item 1 is rich text with a phonetic run that must not show.
SST = DECL + f'''<sst xmlns="{MAIN}" count="4" uniqueCount="4"><si><t>名称</t></si><si><r><rPr><b/></rPr><t>华为</t></r><r><t xml:space="preserve"> Mate 60</t></r><rPh sb="0" eb="1"><t>ホア</t></rPh></si><si><t xml:space="preserve">  前后空格  </t></si><si><t>a_x000D_b</t></si></sst>'''

WORKBOOK = DECL + f'''<workbook xmlns="{MAIN}" xmlns:r="{REL}"><workbookPr{{date1904}}/><bookViews><workbookView activeTab="{{active}}"/></bookViews>
<sheets><sheet name="商品" sheetId="1" r:id="rId1"/><sheet name="明细" sheetId="2" r:id="rId2"/></sheets>
<definedNames><definedName name="_xlnm.Print_Area" localSheetId="0">商品!$A$1:$F$9</definedName></definedNames><calcPr calcId="191029"/></workbook>'''

WORKBOOK_RELS = DECL + f'''<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="{REL}/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Type="{REL}/styles" Target="styles.xml"/>
<Relationship Id="rId4" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId5" Type="{REL}/calcChain" Target="calcChain.xml"/></Relationships>'''

# Prefixed namespace, shared and string formulas, every cell type, row 5 without references.
SHEET1 = DECL + f'''<x:worksheet xmlns:x="{MAIN}" xmlns:r="{REL}"><x:dimension ref="A1:F9"/><x:sheetViews><x:sheetView tabSelected="1" workbookViewId="0"/></x:sheetViews>
<x:sheetFormatPr defaultRowHeight="15"/><x:cols><x:col min="1" max="3" width="18.5" customWidth="1"/></x:cols><x:sheetData>
<x:row r="1" spans="1:6" ht="24" customHeight="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="B1" t="inlineStr"><x:is><x:t>单价</x:t></x:is></x:c><x:c r="C1" t="inlineStr"><x:is><x:r><x:t>日</x:t></x:r><x:r><x:t>期</x:t></x:r></x:is></x:c><x:c r="D1" t="inlineStr"><x:is><x:t>金额</x:t></x:is></x:c><x:c r="E1" t="inlineStr"><x:is><x:t>说明</x:t></x:is></x:c></x:row>
<x:row r="2"><x:c r="A2" t="s"><x:v>1</x:v></x:c><x:c r="B2" s="6"><x:v>1234.5</x:v></x:c><x:c r="C2" s="1"><x:v>45351</x:v></x:c><x:c r="D2"><x:f t="shared" ref="D2:D3" si="0">B2*2</x:f><x:v>2469</x:v></x:c><x:c r="E2" t="str"><x:f>A2&amp;"!"</x:f><x:v>华为 Mate 60!</x:v></x:c></x:row>
<x:row r="3"><x:c r="A3" t="s"><x:v>2</x:v></x:c><x:c r="B3"><x:v>-0.5</x:v></x:c><x:c r="C3" s="2"><x:v>45292</x:v></x:c><x:c r="D3"><x:f t="shared" si="0"/><x:v>-1</x:v></x:c><x:c r="E3" t="b"><x:v>1</x:v></x:c></x:row>
<x:row r="4"><x:c r="A4" t="s"><x:v>3</x:v></x:c><x:c r="B4" s="5"><x:v>0.125</x:v></x:c><x:c r="C4" s="3"><x:v>45292.75</x:v></x:c><x:c r="D4" t="e"><x:f>1/0</x:f><x:v>#DIV/0!</x:v></x:c><x:c r="E4" s="4"><x:v>0.5</x:v></x:c></x:row>
<x:row r="5"><x:c t="inlineStr"><x:is><x:t>无引用</x:t></x:is></x:c><x:c><x:v>2</x:v></x:c><x:c s="8"><x:v>45292</x:v></x:c><x:c s="7"><x:v>-0.0625</x:v></x:c><x:c t="b"><x:v>0</x:v></x:c></x:row>
<x:row r="7"><x:c r="A7" t="inlineStr"><x:is><x:t>合并</x:t></x:is></x:c><x:c r="B7"/><x:c r="C7"/></x:row>
<x:row r="9"><x:c r="F9" t="inlineStr"><x:is><x:t>a&lt;b&amp;c</x:t></x:is></x:c></x:row>
</x:sheetData><x:mergeCells count="1"><x:mergeCell ref="A7:C7"/></x:mergeCells>
<x:conditionalFormatting sqref="B2:B4"><x:cfRule type="cellIs" dxfId="0" priority="1" operator="lessThan"><x:formula>0</x:formula></x:cfRule></x:conditionalFormatting>
<x:pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><x:pageSetup paperSize="9" orientation="landscape"/></x:worksheet>'''

SHEET2 = DECL + f'''<worksheet xmlns="{MAIN}"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>第二页</t></is></c></row></sheetData></worksheet>'''

CALC_CHAIN = DECL + f'<calcChain xmlns="{MAIN}"><c r="D2" i="1"/><c r="D3"/><c r="E2"/><c r="D4"/></calcChain>'
CUSTOM = DECL + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties"><property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="来源"><vt:lpwstr xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">手工</vt:lpwstr></property></Properties>'


def workbook(date1904=False, active=0, sheet1=SHEET1, drop=(), extra_parts=None, workbook_rels=WORKBOOK_RELS):
    parts = {
        "[Content_Types].xml": content_types(2, '<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>'
                                             '<Override PartName="/docProps/custom.xml" ContentType="application/vnd.openxmlformats-officedocument.custom-properties+xml"/>'),
        "_rels/.rels": ROOT_RELS,
        "docProps/custom.xml": CUSTOM,
        "xl/workbook.xml": WORKBOOK.replace("{date1904}", ' date1904="1"' if date1904 else "").replace("{active}", str(active)),
        "xl/_rels/workbook.xml.rels": workbook_rels,
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": SST,
        "xl/worksheets/sheet1.xml": sheet1,
        "xl/worksheets/sheet2.xml": SHEET2,
        "xl/calcChain.xml": CALC_CHAIN,
    }
    parts.update(extra_parts or {})
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            if name not in drop:
                z.writestr(name, data)
    return buf.getvalue()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


good = workbook()
write("handmade.xlsx", good)
write("handmade1904.xlsx", workbook(date1904=True, active=1))

write("errors/empty.xlsx", b"")
write("errors/random.xlsx", bytes((i * 7919 + 13) % 256 for i in range(3000)))
write("errors/truncated.xlsx", good[: len(good) // 2])
write("errors/plain_text.xls", "名称\t数量\n手机\t1\n".encode("utf-8"))
write("errors/picture.xls", b"\x89PNG\r\n\x1a\n" + bytes(200))
write("errors/bad_sheet_xml.xlsx", workbook(sheet1=SHEET1[:-40]))
write("errors/bad_cell_reference.xlsx", workbook(sheet1=SHEET1.replace('r="F9"', 'r="XFE9"')))
write("errors/row_out_of_range.xlsx", workbook(sheet1=SHEET1.replace('<x:row r="9">', '<x:row r="1048577">')))
write("errors/missing_sheet_part.xlsx", workbook(drop=("xl/worksheets/sheet1.xml",)))
write("errors/missing_workbook_rels.xlsx", workbook(drop=("xl/_rels/workbook.xml.rels",)))
write("errors/bad_styles.xlsx", workbook(extra_parts={"xl/styles.xml": STYLES[:200]}))

# A word-processing package and an OpenDocument text: zips, but not spreadsheets.
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    z.writestr("[Content_Types].xml", DECL + f'<Types xmlns="{CT}"><Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr("_rels/.rels", DECL + f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>')
    z.writestr("word/document.xml", DECL + '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body/></w:document>')
write("errors/word_document.xlsx", buf.getvalue())
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
    z.writestr("content.xml", "<office:document-content/>")
write("errors/opendocument_text.xlsx", buf.getvalue())

# A damaged deflate stream: the archive lists the part, its bytes do not inflate to it.
bad = bytearray(good)
name = b"xl/worksheets/sheet1.xml"
pos = bad.find(name) + len(name) + 40
for i in range(pos, pos + 60):
    bad[i] ^= 0x5A
write("errors/damaged_data.xlsx", bytes(bad))
