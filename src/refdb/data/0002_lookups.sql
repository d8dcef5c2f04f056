/* Settings a hospital starts with; applied once with schema version 2. */

-- Rows of the member account editor a user may show, hide or demand.
INSERT INTO KSFieldDefine (ProgramId, RowNo, FieldName, Des, Selected, MustInput, CanEdit, ImeName) VALUES
  (116001, 1, 'cg_VBU1DBEditorRow11', '身份证号码', 1, 0, 1, ''),
  (116001, 2, 'col_VAA05', '姓名', 1, 1, 1, ''),
  (116001, 3, 'col_ABW01', '性别', 1, 1, 1, ''),
  (116001, 4, 'cg_VBU1DBEditorRow12', '出生日期', 1, 0, 1, ''),
  (116001, 5, 'col_ACK01', '婚姻状况', 1, 0, 1, ''),
  (116001, 6, 'col_ABQ02', '民族', 1, 0, 1, ''),
  (116001, 7, 'col_VAA33', '住址', 1, 0, 1, ''),
  (116001, 8, 'col_VAA16', '其他证件', 0, 0, 1, ''),
  (116001, 9, 'col_VAA40', '联系人姓名', 0, 0, 1, ''),
  (116001, 10, 'col_VAA44', '联系人手机', 0, 0, 1, ''),
  (116001, 11, 'col_VAA41', '与客户关系', 0, 0, 1, ''),
  (116001, 12, 'cg_VBU1DBEditorRow4', '会员类型', 1, 1, 1, ''),
  (116001, 13, 'col_BDP02', '病人类别', 1, 0, 1, ''),
  (116001, 14, 'cg_VBU1DBEditorRow9', '病人费别', 1, 0, 1, ''),
  (116001, 15, 'col_BEP06B', '信用额度', 0, 0, 1, ''),
  (116001, 16, 'col_VAA34', '固定电话', 1, 0, 1, ''),
  (116001, 17, 'cg_VBU1DBEditorRow13', '移动电话', 1, 1, 1, ''),
  (116001, 18, 'col_BDX02', '了解途径', 1, 0, 1, ''),
  (116001, 19, 'col_VAA47', '工作单位', 1, 0, 1, ''),
  (116001, 20, 'col_VBU10', '业务员', 1, 0, 1, ''),
  (116001, 21, 'cg_VBU1DBEditorRow8', '赠送余额', 1, 0, 1, ''),
  (116001, 22, 'col_VBU18', '有效日期', 1, 0, 1, ''),
  (116001, 23, 'cg_VBU1DBEditorRow10', '介绍人', 1, 0, 1, ''),
  (116001, 24, 'col_VBU28', '备注', 1, 0, 1, '');

INSERT INTO KSPrintTemplate (id, Kind, Name, xDefault, Content) VALUES
  (1, '会员充值', '会员充值小票', 1, NULL),
  (2, '会员充值', '会员充值小票(A5)', 0, NULL),
  (3, '会员消费', '会员消费清单', 1, NULL),
  (4, '会员发卡', '会员发卡凭证', 1, NULL);

INSERT INTO SAE1 (SAE01, SAE02, SAE03, SAE06, SAE07, ABBRP) VALUES
  (1, 'TC001', '基础体检套餐', '适合18岁以上成人', '9999-12-31', 'JCTJTC'),
  (2, 'TC002', '心血管筛查套餐', NULL, '9999-12-31', 'XXGSCTC');

INSERT INTO SAF1 (SAF01, SAE01, BBY01, SAF04, SAF05) VALUES
  (1, 1, 4, 1, 25), (2, 1, 5, 1, 15), (3, 1, 8, 1, 120), (4, 1, 3, 1, 20),
  (5, 2, 7, 1, 60), (6, 2, 10, 2, 30), (7, 2, 9, 1, 150);
